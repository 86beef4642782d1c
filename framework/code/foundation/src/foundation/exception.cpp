/*
 * Implements the framework's base exception and a lookup of system error texts. The public
 * constructors all lead to the one taking a DescribedAs, which stores the parts and composes the
 * full text once. what() can then hand out that text without allocating or failing.
 */
#include "vorn/foundation/exception.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace Vorn {

namespace {
constexpr const char* kFrameworkDescription = "FrameworkException";
}

FrameworkException::FrameworkException(const std::string& file, int line, int code)
    : FrameworkException(DescribedAs{kFrameworkDescription}, file, line, std::string(), code) {}

FrameworkException::FrameworkException(const std::string& file, int line,
                                       const std::string& message, int code)
    : FrameworkException(DescribedAs{kFrameworkDescription}, file, line, message, code) {}

// Joins both texts, so "Not a number" with detail "x" becomes "Not a number: x"; an empty detail
// adds no colon.
FrameworkException::FrameworkException(const std::string& file, int line,
                                       const std::string& message, const std::string& detail,
                                       int code)
    : FrameworkException(DescribedAs{kFrameworkDescription}, file, line,
                         detail.empty() ? message : message + ": " + detail, code) {}

FrameworkException::FrameworkException(DescribedAs description, const std::string& file, int line,
                                       const std::string& message, int code)
    : message_(message), code_(code), file_(file), line_(line) {
    // Compose reads the members, so it runs after they are initialized. The description comes as
    // an argument because virtual calls in a base constructor do not reach a derived class.
    Compose(description.description);
}

FrameworkException::~FrameworkException() = default;

void FrameworkException::Compose(const char* description) {
    text_ = file_ + ":" + std::to_string(line_) + ":" + description;
    if (!message_.empty()) {
        text_ += ": " + message_;
    }
    if (code_ != 0) {
        text_ += " code:" + std::to_string(code_);
    }
}

const char* FrameworkException::what() const noexcept { return text_.c_str(); }

const char* FrameworkException::Description() const noexcept { return kFrameworkDescription; }

std::string FrameworkException::ClassName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so it is released with free. If demangling
    // fails, the mangled name is returned instead.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

// Throws a copy typed FrameworkException, whatever the dynamic type of this object is.
void FrameworkException::Rethrow() const { throw FrameworkException(*this); }

const char* bad_any_cast::what() const noexcept { return "bad any cast"; }

std::string SystemErrorMessage(int code) {
    char buffer[256] = {};
    // GNU strerror_r may return a static text instead of filling the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    if (text == nullptr) {
        return std::string();
    }
    // glibc names numbers it does not know "Unknown error N": the system has no message for them.
    static constexpr char kUnknown[] = "Unknown error";
    // Leaving out the terminator makes this a prefix test, so any number may follow.
    if (std::strncmp(text, kUnknown, sizeof kUnknown - 1) == 0) {
        return std::string();
    }
    return std::string(text);
}

}  // namespace Vorn
