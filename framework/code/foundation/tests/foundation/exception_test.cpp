/*
 * Checks how the framework's exceptions build their text and what survives copying, slicing and
 * rethrowing. The text has the form file:line:description, followed by ": message" if there is a
 * message and " code:n" if the code is not zero. It is composed at construction, so a copy cut
 * down to the base class still carries the subclass's description, while ClassName follows the
 * type of the object at hand. The end of the file covers the bad-cast type and the lookup of
 * system error texts.
 */
#include "vorn/foundation/exception.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Vorn::FrameworkException;

struct DescriptionCase {
    // Returning the base class by value lets one table hold factories for different subclasses, at
    // the price of slicing what they make.
    std::function<FrameworkException()> make;
    const char* className;
    const char* description;
};

TEST(FrameworkExceptionTest, EachClassComposesItsOwnDescriptionAndName) {
    const DescriptionCase cases[] = {
        {[] { return FrameworkException("f.cpp", 1); }, "Vorn::FrameworkException",
         "FrameworkException"},
        {[] { return Vorn::NotFoundException("f.cpp", 1); }, "Vorn::NotFoundException",
         "Not found"},
        {[] { return Vorn::NotImplementedException("f.cpp", 1); }, "Vorn::NotImplementedException",
         "Not implemented "},
        {[] { return Vorn::SyntaxException("f.cpp", 1); }, "Vorn::SyntaxException", "Syntax error"},
        {[] { return Vorn::CircularReferenceException("f.cpp", 1); },
         "Vorn::CircularReferenceException", "Circular reference"},
        {[] { return Vorn::InvalidArgumentException("f.cpp", 1); },
         "Vorn::InvalidArgumentException", "Invalid argument exception"},
        {[] { return Vorn::OpenFileException("f.cpp", 1); }, "Vorn::OpenFileException",
         "Can't open file"},
        {[] { return Vorn::SystemException("f.cpp", 1); }, "Vorn::SystemException",
         "System exception"},
        {[] { return Vorn::OptionException("f.cpp", 1); }, "Vorn::OptionException",
         "Option exception"},
        {[] { return Vorn::UnknownOptionException("f.cpp", 1); }, "Vorn::UnknownOptionException",
         "Unknown option specified"},
        {[] { return Vorn::MissingArgumentException("f.cpp", 1); },
         "Vorn::MissingArgumentException", "Missing option argument"},
        {[] { return Vorn::UnexpectedArgumentException("f.cpp", 1); },
         "Vorn::UnexpectedArgumentException", "Unexpected option argument"},
        {[] { return Vorn::AmbiguousOptionException("f.cpp", 1); },
         "Vorn::AmbiguousOptionException", "Ambiguous option specified"},
        {[] { return Vorn::DuplicateOptionException("f.cpp", 1); },
         "Vorn::DuplicateOptionException", "Option must not be given more than once"},
        {[] { return Vorn::EmptyOptionException("f.cpp", 1); }, "Vorn::EmptyOptionException",
         "Empty option specified"},
        {[] { return Vorn::MissingOptionException("f.cpp", 1); }, "Vorn::MissingOptionException",
         "Required option not specified"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        // The factories return by value and slice; build the real object again by throwing it.
        try {
            c.make().Rethrow();
        } catch (const FrameworkException& sliced) {
            // The subclass is gone by now, but its description is still in the text, for example
            // "f.cpp:1:Not found".
            EXPECT_EQ(sliced.Text(), std::string("f.cpp:1:") + c.description);
        }
    }
    // Dynamic type names and descriptions need the real object, not a sliced copy.
    try {
        VORN_THROW(Vorn::DuplicateOptionException, "x");
    } catch (const FrameworkException& e) {
        EXPECT_EQ(e.ClassName(), "Vorn::DuplicateOptionException");
        EXPECT_STREQ(e.Description(), "Option must not be given more than once");
    }
}

TEST(FrameworkExceptionTest, TextAddsMessageAndNonZeroCode) {
    EXPECT_EQ(Vorn::NotFoundException("a/b.cpp", 42, "log.path").Text(),
              "a/b.cpp:42:Not found: log.path");
    // A number in third place is the code, not a message, so no colon follows the description.
    EXPECT_EQ(Vorn::NotFoundException("b.cpp", 7, 5).Text(), "b.cpp:7:Not found code:5");
    // Negative codes are shown too; just zero is left out.
    EXPECT_EQ(Vorn::SystemException("c.cpp", 3, "Failed", -2).Text(),
              "c.cpp:3:System exception: Failed code:-2");
    // The trailing blank belongs to this description and is kept even when nothing follows it.
    EXPECT_EQ(Vorn::NotImplementedException("d.cpp", 9).Text(), "d.cpp:9:Not implemented ");
    // Two strings are message and detail, joined by ": ".
    EXPECT_STREQ(Vorn::SyntaxException("e.cpp", 1, "Not a number", "12x").what(),
                 "e.cpp:1:Syntax error: Not a number: 12x");
}

TEST(FrameworkExceptionTest, DetailFormJoinsOnlyANonEmptyDetail) {
    Vorn::SyntaxException withDetail("f", 1, "Cannot convert to boolean", "maybe", 3);
    EXPECT_EQ(withDetail.Message(), "Cannot convert to boolean: maybe");
    EXPECT_EQ(withDetail.Code(), 3);
    // An empty detail adds no separator, so the message does not end in ": ".
    Vorn::SyntaxException noDetail("f", 1, "Cannot convert to boolean", std::string(), 0);
    EXPECT_EQ(noDetail.Message(), "Cannot convert to boolean");
    EXPECT_EQ(noDetail.Text(), "f:1:Syntax error: Cannot convert to boolean");
}

TEST(FrameworkExceptionTest, RethrowKeepsFieldsButNotTheSubclass) {
    Vorn::NotFoundException original("g.cpp", 11, "key", 4);
    bool caughtAsSubclass = false;
    try {
        // The inner handler would catch the exception if Rethrow kept the subclass. As it throws a
        // plain FrameworkException, the inner handler is passed over and the outer one receives it
        // with text, file, line and code intact.
        try {
            original.Rethrow();
        } catch (const Vorn::NotFoundException&) {
            caughtAsSubclass = true;
        }
    } catch (const FrameworkException& copy) {
        EXPECT_EQ(copy.Text(), original.Text());
        EXPECT_EQ(copy.File(), "g.cpp");
        EXPECT_EQ(copy.Line(), 11);
        EXPECT_EQ(copy.Code(), 4);
        EXPECT_EQ(copy.ClassName(), "Vorn::FrameworkException");
    }
    EXPECT_FALSE(caughtAsSubclass);
}

TEST(FrameworkExceptionTest, CopyKeepsTheComposedText) {
    Vorn::OpenFileException original("h.cpp", 2, "/tmp/x.ini");
    Vorn::OpenFileException copy(original);
    EXPECT_EQ(copy.Text(), original.Text());
    FrameworkException assigned("other", 1);
    // Assigning a subclass object to a base object slices it, yet the composed text comes along
    // and replaces the one made from "other" and 1.
    assigned = original;
    EXPECT_EQ(assigned.Text(), "h.cpp:2:Can't open file: /tmp/x.ini");
}

TEST(FrameworkExceptionTest, OptionErrorsAreCaughtAsOptionException) {
    // EXPECT_THROW accepts derived classes as a catch by reference does, so this proves the
    // inheritance that lets callers handle option errors in one place.
    EXPECT_THROW(VORN_THROW(Vorn::AmbiguousOptionException, "he"), Vorn::OptionException);
    EXPECT_THROW(VORN_THROW(Vorn::OptionException, "x"), FrameworkException);
}

TEST(BadAnyCastTest, IsAStandardBadCast) {
    try {
        throw Vorn::bad_any_cast();
    } catch (const std::bad_cast& e) {
        EXPECT_STREQ(e.what(), "bad any cast");
    }
}

TEST(SystemErrorMessageTest, KnownCodesHaveTextUnknownOnesNone) {
    EXPECT_EQ(Vorn::SystemErrorMessage(ENOENT), "No such file or directory");
    // An unknown code gives an empty string and not a filler text such as glibc's "Unknown error
    // 987654", so a caller can tell that there is no text.
    EXPECT_EQ(Vorn::SystemErrorMessage(987654), "");
    EXPECT_EQ(Vorn::SystemErrorMessage(-1), "");
}

}  // namespace
