#pragma once

#include <exception>
#include <string>
#include <typeinfo>

namespace Vorn {

// Root of the exceptions that framework calls throw. Each one records where it was thrown, an
// optional message and an optional code, and composes its text once, at construction:
//   file ":" line ":" description [": " message] [" code:" code]
class FrameworkException : public std::exception {
public:
    FrameworkException(const std::string& file, int line, int code = 0);
    FrameworkException(const std::string& file, int line, const std::string& message, int code = 0);
    // The message becomes message + ": " + detail when detail is not empty.
    FrameworkException(const std::string& file, int line, const std::string& message,
                       const std::string& detail, int code = 0);
    FrameworkException(const FrameworkException&) = default;
    FrameworkException& operator=(const FrameworkException&) = default;

    ~FrameworkException() override;
    const char* what() const noexcept override;
    // Short fixed text of the class, for example "Not found".
    virtual const char* Description() const noexcept;
    // Name of the dynamic type, demangled, for example "Vorn::NotFoundException".
    virtual std::string ClassName() const;
    // Throws a copy typed as FrameworkException; the subclass is not kept.
    [[noreturn]] virtual void Rethrow() const;

    std::string Text() const { return text_; }
    const std::string& Message() const noexcept { return message_; }
    int Code() const noexcept { return code_; }
    const std::string& File() const noexcept { return file_; }
    int Line() const noexcept { return line_; }

protected:
    // Subclasses pass their own description down, so the text composed here already names it.
    struct DescribedAs {
        const char* description;
    };
    FrameworkException(DescribedAs description, const std::string& file, int line,
                       const std::string& message, int code);

private:
    void Compose(const char* description);

    std::string message_;
    int code_ = 0;
    std::string file_;
    int line_ = 0;
    std::string text_;
};

// Declares a subclass of BASE with the three constructor forms and the fixed description DESC.
#define VORN_DECLARE_EXCEPTION(NAME, BASE, DESC)                                          \
    class NAME : public BASE {                                                            \
    public:                                                                               \
        static constexpr const char* kDescription = DESC;                                 \
        NAME(const std::string& file, int line, int code = 0)                             \
            : BASE(DescribedAs{kDescription}, file, line, std::string(), code) {}         \
        NAME(const std::string& file, int line, const std::string& message, int code = 0) \
            : BASE(DescribedAs{kDescription}, file, line, message, code) {}               \
        NAME(const std::string& file, int line, const std::string& message,               \
             const std::string& detail, int code = 0)                                     \
            : BASE(DescribedAs{kDescription}, file, line,                                 \
                   detail.empty() ? message : message + ": " + detail, code) {}           \
        const char* Description() const noexcept override { return kDescription; }        \
                                                                                          \
    protected:                                                                            \
        NAME(DescribedAs description, const std::string& file, int line,                  \
             const std::string& message, int code)                                        \
            : BASE(description, file, line, message, code) {}                             \
    }

VORN_DECLARE_EXCEPTION(NotFoundException, FrameworkException, "Not found");
VORN_DECLARE_EXCEPTION(NotImplementedException, FrameworkException, "Not implemented ");
VORN_DECLARE_EXCEPTION(SyntaxException, FrameworkException, "Syntax error");
VORN_DECLARE_EXCEPTION(CircularReferenceException, FrameworkException, "Circular reference");
VORN_DECLARE_EXCEPTION(InvalidArgumentException, FrameworkException, "Invalid argument exception");
VORN_DECLARE_EXCEPTION(OpenFileException, FrameworkException, "Can't open file");
VORN_DECLARE_EXCEPTION(SystemException, FrameworkException, "System exception");
VORN_DECLARE_EXCEPTION(OptionException, FrameworkException, "Option exception");
VORN_DECLARE_EXCEPTION(UnknownOptionException, OptionException, "Unknown option specified");
VORN_DECLARE_EXCEPTION(MissingArgumentException, OptionException, "Missing option argument");
VORN_DECLARE_EXCEPTION(UnexpectedArgumentException, OptionException, "Unexpected option argument");
VORN_DECLARE_EXCEPTION(AmbiguousOptionException, OptionException, "Ambiguous option specified");
VORN_DECLARE_EXCEPTION(DuplicateOptionException, OptionException,
                       "Option must not be given more than once");
VORN_DECLARE_EXCEPTION(EmptyOptionException, OptionException, "Empty option specified");
VORN_DECLARE_EXCEPTION(MissingOptionException, OptionException, "Required option not specified");

// Thrown by a typed read of a Vorn::Any that holds another type.
class bad_any_cast : public std::bad_cast {
public:
    const char* what() const noexcept override;
};

// The system's message text for an error number, in UTF-8; empty when the system has none.
std::string SystemErrorMessage(int code);

}  // namespace Vorn

// Throws TYPE with the current source file and line, followed by the constructor's other arguments:
//   VORN_THROW(Vorn::NotFoundException, key);
#define VORN_THROW(TYPE, ...) throw TYPE(__FILE__, __LINE__, __VA_ARGS__)
