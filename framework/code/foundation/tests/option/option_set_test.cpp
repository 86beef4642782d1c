/*
 * Checks which option an OptionSet returns for a typed word, and which exception it throws when
 * none or several fit. Options are walked in the order they were added, so the order of the names
 * given to MakeSet is part of what is tested. Failed lookups and refused additions are caught by
 * type, and the message is compared too, because it carries the offending word.
 */
#include "vorn/option/option_set.h"

#include <gtest/gtest.h>

#include "vorn/foundation/exception.h"

namespace {

using Vorn::Option;
using Vorn::OptionSet;

OptionSet MakeSet(std::initializer_list<const char*> fullNames) {
    OptionSet set;
    for (const char* name : fullNames) {
        set.AddOption(Option(name, "", ""));
    }
    return set;
}

TEST(OptionSetTest, ExactFullNameWinsOverEarlierAbbreviation) {
    // Both names start with "service", and the longer one comes first. The exact match must still
    // win when it is met second.
    const OptionSet set = MakeSet({"serviceName", "service"});
    EXPECT_EQ(set.GetOption("service").FullName(), "service");
    EXPECT_EQ(set.GetOption("SERVICEN").FullName(), "serviceName");
    try {
        set.GetOption("serv");
        FAIL() << "an abbreviation of two options was accepted";
    } catch (const Vorn::AmbiguousOptionException& e) {
        EXPECT_EQ(e.Message(), "serv");
    }
}

TEST(OptionSetTest, SecondCandidateEndsTheWalkBeforeALaterExactName) {
    // "abc" abbreviates "abcd" and "abce", so the walk has two candidates before it reaches the
    // third name.
    const OptionSet set = MakeSet({"abcd", "abce", "abc"});
    EXPECT_THROW(set.GetOption("abc"), Vorn::AmbiguousOptionException);
}

TEST(OptionSetTest, UnknownNamesAndShortLookups) {
    OptionSet set;
    set.AddOption(Option("output", "o", ""));
    set.AddOption(Option("verbose", "v", ""));
    // With the second argument true, a word may also be read as a short name: "ofile" is "o"
    // followed by "file".
    EXPECT_EQ(set.GetOption("ofile", true).FullName(), "output");
    EXPECT_EQ(set.GetOption("ver").FullName(), "verbose");
    try {
        set.GetOption("x:1");
        FAIL() << "an unknown name was accepted";
    } catch (const Vorn::UnknownOptionException& e) {
        // The message holds the whole word, including the separator and what follows it.
        EXPECT_EQ(e.Message(), "x:1");
    }
    EXPECT_THROW(set.GetOption("x", true), Vorn::UnknownOptionException);
    // A word longer than the full name is not an abbreviation of it.
    EXPECT_THROW(set.GetOption("outputs"), Vorn::UnknownOptionException);
}

TEST(OptionSetTest, DuplicateTestComparesFullNamesExactly) {
    OptionSet set = MakeSet({"Mode", "mode"});
    ASSERT_EQ(set.size(), 2u);
    // Both spellings find the one added first.
    EXPECT_EQ(set.GetOption("mode").FullName(), "Mode");
    EXPECT_EQ(set.GetOption("MODE").FullName(), "Mode");
    try {
        set.AddOption(Option("mode", "m", ""));
        FAIL() << "a duplicate full name was added";
    } catch (const Vorn::DuplicateOptionException& e) {
        EXPECT_EQ(e.Message(), "mode");
    }
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
