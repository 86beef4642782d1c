/*
 * Drives OptionProcessor word by word, as a program would with its command line, in both the slash
 * style and the dash style, the latter being the default. Process tells whether it took the word
 * and fills in a name and argument once an option is complete; an option still waiting for its
 * argument completes with the next word. The processor therefore carries state from word to word,
 * including which options were already given. CheckRequired belongs after the last word, where it
 * reports what is still missing.
 */
#include "vorn/option/option_processor.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "vorn/foundation/exception.h"

namespace {

using Vorn::Option;
using Vorn::OptionProcessor;
using Vorn::OptionSet;

// What one pass over a command line produced, collected the way the application drives the
// processor: handled options in order, and the words that stay for the program.
struct Pass {
    std::vector<std::pair<std::string, std::string>> handled;
    std::vector<std::string> remaining;
};

class OptionProcessorTest : public ::testing::Test {
protected:
    OptionProcessorTest() {
        // serviceName waits for the next word when no argument is attached, target is given one
        // attached to it, and force accepts none. "service" is also the beginning of
        // "serviceName", which the tests use for exact and ambiguous names.
        options.AddOption(Option("serviceName", "", "", false, true, true));
        options.AddOption(Option("service", "", ""));
        options.AddOption(Option("target", "o", "", false, true, false));
        options.AddOption(Option("verbose", "v", "").Repeatable(true));
        options.AddOption(Option("force", "f", ""));
    }

    // A word that was taken but gave no name is recorded nowhere: it is an option still waiting
    // for its argument, or the "--" that ends the options. Calling Run again continues with the
    // same processor state.
    Pass Run(const std::vector<std::string>& words) {
        Pass pass;
        for (const std::string& word : words) {
            std::string name;
            std::string argument;
            if (!processor.Process(word, name, argument)) {
                pass.remaining.push_back(word);
            } else if (!name.empty()) {
                pass.handled.emplace_back(name, argument);
            }
        }
        return pass;
    }

    using Handled = std::vector<std::pair<std::string, std::string>>;

    OptionSet options;
    // Must stay below options, which it is built from. The constructor body adds the options only
    // after this member exists, so the processor has to refer to the set and not to a copy.
    OptionProcessor processor{options};
};

TEST_F(OptionProcessorTest, WindowsStyleTakesSlashWordsOnly) {
    processor.SetUnixStyle(false);
    // "/service" is an exact name and so not ambiguous with serviceName. Case is ignored, and the
    // name is reported as declared: "/SERVICENAME:abc" gives "serviceName".
    const Pass pass = Run({"/service", "/SERVICENAME:abc", "plain", "-v", "--force", "/f"});
    EXPECT_EQ(pass.handled, (Handled{{"service", ""}, {"serviceName", "abc"}, {"force", ""}}));
    EXPECT_EQ(pass.remaining, (std::vector<std::string>{"plain", "-v", "--force"}));
}

TEST_F(OptionProcessorTest, RequiredArgumentTakesTheNextWordWhateverItIs) {
    processor.SetUnixStyle(false);
    // The stale contents show that Process empties both outputs while the option waits.
    std::string name = "stale";
    std::string argument = "stale";
    EXPECT_TRUE(processor.Process("/serviceName", name, argument));
    EXPECT_EQ(name, "");
    EXPECT_EQ(argument, "");
    EXPECT_TRUE(processor.Process("/force", name, argument));
    EXPECT_EQ(name, "serviceName");
    EXPECT_EQ(argument, "/force");
    // The word was an argument, not the option: /force may still be given once.
    EXPECT_EQ(Run({"/force"}).handled, (Handled{{"force", ""}}));
    EXPECT_NO_THROW(processor.CheckRequired());
}

TEST_F(OptionProcessorTest, UnixStyleShortAndLongForms) {
    // "-ofile" is the short name "o" with the rest as its argument, and "--serviceName=a=b" splits
    // at the first "=". A lone "-" is an ordinary word. "--" is swallowed, and the words after it
    // stay for the program even if they look like options.
    const Pass pass =
        Run({"-ofile", "--verbose", "-v", "--serviceName=a=b", "-", "word", "--", "--force", "-f"});
    EXPECT_EQ(
        pass.handled,
        (Handled{{"target", "file"}, {"verbose", ""}, {"verbose", ""}, {"serviceName", "a=b"}}));
    EXPECT_EQ(pass.remaining, (std::vector<std::string>{"-", "word", "--force", "-f"}));
}

TEST_F(OptionProcessorTest, ShortReadingKeepsTheSeparator) {
    OptionSet set;
    set.AddOption(Option("target", "o", "", false, true, false));
    OptionProcessor unix(set);
    std::string name;
    std::string argument;
    // After a short name the rest of the word is the argument as it stands, so "=" is not a
    // separator here as it is in the long form.
    ASSERT_TRUE(unix.Process("-o=file", name, argument));
    EXPECT_EQ(name, "target");
    EXPECT_EQ(argument, "=file");
}

struct BadWordCase {
    bool unixStyle;
    std::vector<std::string> words;  // the last one fails
    const char* exceptionClass;
    const char* message;
};

TEST_F(OptionProcessorTest, BadWordsThrowTheirOwnException) {
    // "/serv" begins both service and serviceName, and "--FORCE" is the same option as "--force".
    // For an unwanted argument the message holds the word without its prefix, not just the option
    // name.
    const BadWordCase cases[] = {
        {false, {"/serv"}, "Vorn::AmbiguousOptionException", "serv"},
        {false, {"/nope:1"}, "Vorn::UnknownOptionException", "nope:1"},
        {true, {"-x"}, "Vorn::UnknownOptionException", "x"},
        {false, {"/"}, "Vorn::EmptyOptionException", ""},
        {true, {"--force", "--FORCE"}, "Vorn::DuplicateOptionException", "force"},
        {false, {"/force:yes"}, "Vorn::UnexpectedArgumentException", "force:yes"},
        {true, {"-fx"}, "Vorn::UnexpectedArgumentException", "fx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.back());
        // A new processor for each row keeps options already given in one row from counting as
        // duplicates in the next.
        OptionProcessor fresh(options);
        fresh.SetUnixStyle(c.unixStyle);
        std::string name;
        std::string argument;
        // Feeds the words before the last, which must succeed. Writing i + 1 < size() avoids
        // subtracting from an unsigned size.
        for (std::size_t i = 0; i + 1 < c.words.size(); ++i) {
            ASSERT_TRUE(fresh.Process(c.words[i], name, argument));
        }
        try {
            fresh.Process(c.words.back(), name, argument);
            ADD_FAILURE() << "no exception";
        } catch (const Vorn::OptionException& e) {
            EXPECT_EQ(e.ClassName(), c.exceptionClass);
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_EQ(e.Code(), 0);
        }
    }
}

TEST_F(OptionProcessorTest, DeferredOptionAsLastWordIsMissingItsArgument) {
    processor.SetUnixStyle(false);
    // No word follows, so the option is still waiting; just CheckRequired can notice that.
    Run({"/serviceName"});
    try {
        processor.CheckRequired();
        FAIL() << "the missing argument went unnoticed";
    } catch (const Vorn::MissingArgumentException& e) {
        EXPECT_EQ(e.Message(), "serviceName requires arg");
        EXPECT_NE(e.File().find("option"), std::string::npos);
    }
}

TEST_F(OptionProcessorTest, MissingRequiredOptionIsReportedBeforeTheDeferredArgument) {
    OptionSet set;
    set.AddOption(Option("name", "", "", false, true, true));
    // The fourth argument makes "mode" required.
    set.AddOption(Option("mode", "", "", true));
    OptionProcessor windows(set);
    windows.SetUnixStyle(false);
    std::string name;
    std::string argument;
    // Two errors are now due, the absent "mode" and the argument "name" waits for; the check
    // reports the absent option first.
    ASSERT_TRUE(windows.Process("/name", name, argument));
    try {
        windows.CheckRequired();
        FAIL() << "the required option went unnoticed";
    } catch (const Vorn::MissingOptionException& e) {
        EXPECT_EQ(e.Message(), "mode");
    }

    OptionProcessor complete(set);
    complete.SetUnixStyle(false);
    ASSERT_TRUE(complete.Process("/mode", name, argument));
    // Must come last: a word after "/name" would be taken as its argument, and nothing would be
    // missing.
    ASSERT_TRUE(complete.Process("/name", name, argument));
    EXPECT_THROW(complete.CheckRequired(), Vorn::MissingArgumentException);
}

}  // namespace
