/*
 * Checks a single Option: how it reads a command word, how its three matching tests differ, and
 * how copying and swapping treat its state. Process either yields an argument or throws one of
 * three exceptions, so RunProcess turns both kinds of result into an outcome and a text that one
 * table can compare. The later tests go through the setters and getters, and call the stored
 * callback to see that it really came along.
 */
#include "vorn/option/option.h"

#include <gtest/gtest.h>

#include "vorn/foundation/exception.h"

namespace {

using Vorn::Option;

enum class Outcome { Argument, Unknown, Unexpected, Missing };

struct ProcessCase {
    Option option;
    const char* word;
    Outcome outcome;
    const char* expected;  // the argument, or the exception's message
};

// Runs Option::Process and reports what came out, so that a table can hold both kinds of result.
std::pair<Outcome, std::string> RunProcess(const Option& option, const std::string& word) {
    // The start value shows whether Process writes the argument even when there is none. A flag
    // matched by "verbose" must give an empty string, and "stale" would appear if the argument
    // were left alone.
    std::string argument = "stale";
    // An exception of another type is not caught here and makes the running test fail.
    try {
        option.Process(word, argument);
        return {Outcome::Argument, argument};
    } catch (const Vorn::UnknownOptionException& e) {
        return {Outcome::Unknown, e.Message()};
    } catch (const Vorn::UnexpectedArgumentException& e) {
        return {Outcome::Unexpected, e.Message()};
    } catch (const Vorn::MissingArgumentException& e) {
        return {Outcome::Missing, e.Message()};
    }
}

TEST(OptionTest, ProcessReadsFullNamesThenShortNames) {
    // The last two constructor flags say whether the option takes an argument and whether that
    // argument is required. Together with the flag option below, they cover the three kinds
    // Process has to tell apart.
    const Option withArgument("serviceName", "s", "", false, true, true);
    const Option optionalArgument("target", "o", "", false, true, false);
    const Option flag("verbose", "v", "");
    const ProcessCase cases[] = {
        // Full names ignore case and split at the first separator.
        {withArgument, "SERVICENAME:abc", Outcome::Argument, "abc"},
        {withArgument, "serviceName=a:b", Outcome::Argument, "a:b"},
        {withArgument, "serv=x", Outcome::Argument, "x"},
        {withArgument, "serviceName", Outcome::Missing, "serviceName requires arg"},
        {optionalArgument, "target", Outcome::Argument, ""},
        {flag, "verbose", Outcome::Argument, ""},
        {flag, "verbose:x", Outcome::Unexpected, "verbose:x"},
        // Short names: the rest of the word is the argument, separators included.
        {optionalArgument, "ofile", Outcome::Argument, "file"},
        {optionalArgument, "o=file", Outcome::Argument, "=file"},
        {optionalArgument, "o", Outcome::Argument, ""},
        {withArgument, "sx", Outcome::Argument, "x"},
        {Option("name", "s", "", false, true, true), "s", Outcome::Missing, "s requires arg"},
        {flag, "v", Outcome::Argument, ""},
        {flag, "vx", Outcome::Unexpected, "vx"},
        // Neither reading fits.
        {flag, "x", Outcome::Unknown, "x"},
        {Option("verbose", "", ""), "x", Outcome::Unknown, "x"},
    };
    for (const auto& c : cases) {
        // Names the option and the word in a failure, since the cases share the same two checks.
        SCOPED_TRACE(std::string(c.option.FullName()) + " / " + c.word);
        const auto result = RunProcess(c.option, c.word);
        EXPECT_EQ(result.first, c.outcome);
        EXPECT_EQ(result.second, c.expected);
    }
}

TEST(OptionTest, MatchingRules) {
    const Option option("serviceName", "sn", "");
    EXPECT_TRUE(option.MatchesFull("SERVICENAME"));
    EXPECT_TRUE(option.MatchesFull("serviceName:arg"));
    // "service" is only an abbreviation, which MatchesFull refuses and MatchesPartial would
    // accept.
    EXPECT_FALSE(option.MatchesFull("service"));

    EXPECT_TRUE(option.MatchesPartial("Serv"));
    // Only the part before the separator is compared, so the argument does not make the word too
    // long. In the next line the extra "s" belongs to the name and does.
    EXPECT_TRUE(option.MatchesPartial("serviceName=x"));
    EXPECT_FALSE(option.MatchesPartial("serviceNames"));
    // An empty word is a prefix of any name, so a bare prefix comparison would let it match.
    EXPECT_FALSE(option.MatchesPartial(""));

    // The short name has to be a prefix of the word, and the "x" left over after "sn" is the
    // argument.
    EXPECT_TRUE(option.MatchesShort("snx"));
    EXPECT_FALSE(option.MatchesShort("SN"));  // short names keep their case
    // Here it is the option's short name that is empty. It must match nothing, or such an option
    // would claim any word.
    EXPECT_FALSE(Option("x", "", "").MatchesShort("x"));
}

TEST(OptionTest, CopiesCarryTheCallbackAndTheSetters) {
    // The callback writes to this string by reference, so it must outlive the option and its
    // copies.
    std::string seen;
    Option option("force", "f", "");
    option.Required(true)
        .Repeatable(true)
        .Argument(true, true)
        .Callback([&seen](const std::string& name, const std::string& value) {
            seen = name + "=" + value;
        });

    // Copied after the setters have run, so the copy has to carry their values and not just those
    // given to the constructor.
    const Option copy = option;
    EXPECT_TRUE(copy.IsRequired());
    EXPECT_TRUE(copy.IsRepeatable());
    EXPECT_TRUE(copy.TakesArgument());
    EXPECT_TRUE(copy.IsArgumentRequired());
    // Stops the test if the callback was lost, because the next line calls it.
    ASSERT_TRUE(copy.Callback());
    copy.Callback()("force", "yes");
    EXPECT_EQ(seen, "force=yes");

    const Option plain("quiet", "q", "help text", true);
    EXPECT_FALSE(plain.IsRepeatable());
    EXPECT_FALSE(plain.TakesArgument());
    EXPECT_FALSE(plain.Callback());
}

TEST(OptionTest, TwoNamesMakeAPlainOptionAndSwapExchangesEverything) {
    // The getters below pin the defaults that apply when only the names are given.
    Option plain("verbose", "v");
    EXPECT_EQ(plain.FullName(), "verbose");
    EXPECT_EQ(plain.ShortName(), "v");
    EXPECT_EQ(plain.Description(), "");
    EXPECT_FALSE(plain.IsRequired());
    EXPECT_FALSE(plain.IsRepeatable());
    EXPECT_FALSE(plain.TakesArgument());
    EXPECT_FALSE(plain.IsArgumentRequired());
    EXPECT_FALSE(plain.Callback());

    std::string seen;
    Option rich("serviceName", "s", "the name", true, true, true);
    // Repeatable and the callback are set after construction, so that the swap is also tested on
    // state the constructor did not receive.
    rich.Repeatable(true).Callback(
        [&](const std::string& name, const std::string& value) { seen = name + "=" + value; });
    // Both objects are checked afterwards. Looking at one side alone would not tell a swap from a
    // copy.
    plain.Swap(rich);

    EXPECT_EQ(plain.FullName(), "serviceName");
    EXPECT_EQ(plain.ShortName(), "s");
    EXPECT_EQ(plain.Description(), "the name");
    EXPECT_TRUE(plain.IsRequired());
    EXPECT_TRUE(plain.IsRepeatable());
    EXPECT_TRUE(plain.TakesArgument());
    EXPECT_TRUE(plain.IsArgumentRequired());
    ASSERT_TRUE(plain.Callback());
    plain.Callback()("serviceName", "x");
    EXPECT_EQ(seen, "serviceName=x");

    // The plain state must have moved over completely, including the empty description and the
    // missing callback.
    EXPECT_EQ(rich.FullName(), "verbose");
    EXPECT_EQ(rich.ShortName(), "v");
    EXPECT_EQ(rich.Description(), "");
    EXPECT_FALSE(rich.IsRequired());
    EXPECT_FALSE(rich.IsRepeatable());
    EXPECT_FALSE(rich.TakesArgument());
    EXPECT_FALSE(rich.IsArgumentRequired());
    EXPECT_FALSE(rich.Callback());
}

}  // namespace
