/*
 * Checks two configurations that pass requests on to others: a switch, which chooses among
 * registered configurations by a current name, and a view, which puts a prefix before the keys of
 * another one. The tests fill MemoryConfiguration objects, read through the switch or view, and
 * then look into the filled objects to see what a write or removal did there. The switch refuses
 * changes, while the view carries them out under its prefix. Neither supports watches.
 */
#include "vorn/config/switch_configuration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vorn/config/configuration_view.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/foundation/exception.h"

namespace {

using Vorn::MemoryConfiguration;
using Vorn::SwitchConfiguration;

// The shared pointer lets a test hand the result to a switch and keep its own handle, to compare
// identity or to check that the values are unchanged.
std::shared_ptr<MemoryConfiguration> Memory(
    std::initializer_list<std::pair<const char*, const char*>> values) {
    auto config = std::make_shared<MemoryConfiguration>();
    for (const auto& value : values) {
        config->SetRaw(value.first, value.second);
    }
    return config;
}

TEST(SwitchConfigurationTest, EmptyCurrentNameReadsTheEmptyNamedConfiguration) {
    SwitchConfiguration runMode("", true);
    runMode.Add(Memory({{"k", "production"}}), "");
    runMode.Add(Memory({{"k", "test"}}), "test");
    EXPECT_EQ(runMode.GetString("k"), "production");
    // The empty name is contained in "test" too and was added first, yet the exact name wins.
    // Trying contained names is for a current name that is not registered, as in the next test.
    runMode.Switch("test");
    EXPECT_EQ(runMode.GetString("k"), "test");
}

TEST(SwitchConfigurationTest, NameMatchingTriesNamesInsideTheCurrentNameInOrder) {
    SwitchConfiguration runMode("", true);
    runMode.Add(Memory({{"both", "production"}}), "");
    runMode.Add(Memory({{"both", "test"}, {"only", "test"}}), "test");
    runMode.Add(Memory({{"other", "dev"}}), "dev");
    // Nothing is registered as "test-2". The empty name and "test" are both contained in it and
    // are tried in that order, so "both" comes from the first, "only" falls through to the second,
    // and "dev" is not consulted.
    runMode.Switch("test-2");
    EXPECT_EQ(runMode.GetString("both"), "production");
    EXPECT_EQ(runMode.GetString("only"), "test");
    EXPECT_FALSE(runMode.Has("other"));
}

TEST(SwitchConfigurationTest, WithoutMatchingUnknownNamesFallBackToTheDefault) {
    SwitchConfiguration runMode("fallback", false);
    runMode.Add(Memory({{"k", "fallback"}, {"log.path", "p"}}), "fallback");
    runMode.Add(Memory({{"k", "test"}}), "test");
    // With matching off, "test" is not tried for "test-2"; the default name given to the
    // constructor is used.
    runMode.Switch("test-2");
    EXPECT_EQ(runMode.GetString("k"), "fallback");
    std::vector<std::string> names;
    runMode.Keys("log", names);
    EXPECT_EQ(names, (std::vector<std::string>{"path"}));

    SwitchConfiguration empty("none", false);
    EXPECT_FALSE(empty.Has("k"));
    // The default "none" is not registered, so nothing is found. Keys also drops the "path" left
    // from above: it replaces the vector's content, where EnumerateRaw appends.
    empty.Keys(names);
    EXPECT_TRUE(names.empty());
}

TEST(SwitchConfigurationTest, RegistrationKeepsTheFirstAndCanBeUndone) {
    SwitchConfiguration runMode("", true);
    auto first = Memory({{"k", "first"}});
    runMode.Add(first, "x");
    runMode.Add(Memory({{"k", "second"}}), "x");
    // Compares pointers: the second Add under a taken name is ignored and does not replace the
    // first.
    EXPECT_EQ(runMode.Get("x"), first);
    EXPECT_EQ(runMode.Get("y"), nullptr);
    runMode.RemoveConfiguration("x");
    EXPECT_EQ(runMode.Get("x"), nullptr);
}

// Remove(key) of the configuration interface keeps its meaning on a switch: removing a key,
// which a read-only switch refuses. It never unregisters a configuration.
TEST(SwitchConfigurationTest, WritesAndKeyRemovalAreRefused) {
    SwitchConfiguration runMode("", true);
    auto production = Memory({{"k", "v"}});
    runMode.Add(production, "");
    // The configuration is named like the key on purpose, so that a Remove("k") that mixed up keys
    // and names would be noticed below.
    runMode.Add(Memory({}), "k");
    Vorn::Configuration& asConfiguration = runMode;
    try {
        asConfiguration.SetString("k", "new");
        FAIL() << "no exception";
    } catch (const Vorn::NotImplementedException& e) {
        EXPECT_EQ(e.Message(), "SwitchConfiguration Mustn't Modify: k");
    }
    EXPECT_THROW(asConfiguration.AddInt("k", 1), Vorn::NotImplementedException);
    EXPECT_THROW(asConfiguration.SetStringList("k", {}), Vorn::NotImplementedException);
    EXPECT_THROW(asConfiguration.Remove("k"), Vorn::NotImplementedException);
    EXPECT_NE(runMode.Get("k"), nullptr);
    EXPECT_EQ(production->GetString("k"), "v");
}

TEST(ConfigurationViewTest, ReadsAndWritesUnderThePrefix) {
    MemoryConfiguration viewed;
    viewed.SetRaw("log.path", "inside");
    viewed.SetRaw("path", "outside");
    viewed.SetRaw("size", "outside");
    // The view works on viewed itself, not on a copy, so viewed must outlive it; the declaration
    // order sees to that.
    Vorn::ConfigurationView view("log", viewed);

    EXPECT_EQ(view.GetString("path"), "inside");
    EXPECT_EQ(view.GetString("size"), "outside");     // GetRaw falls back to the plain key
    EXPECT_TRUE(view.GetStringList("size").empty());  // GetRawList does not
    view.SetInt("level", 3);
    EXPECT_EQ(viewed.GetInt("log.level"), 3);
    std::vector<std::string> names;
    view.Keys(names);
    // Names come without the prefix. "size" is missing although GetString finds it, since the
    // fallback to the plain key does not extend to listing.
    EXPECT_EQ(names, (std::vector<std::string>{"level", "path"}));
    // Removes "log.path" and leaves the plain "path", so reading "path" through the view would now
    // fall back to "outside".
    view.Remove("path");
    EXPECT_FALSE(viewed.Has("log.path"));
    EXPECT_TRUE(viewed.Has("path"));
}

TEST(ConfigurationViewTest, EmptyPrefixShowsTheViewedConfigurationItself) {
    MemoryConfiguration viewed;
    viewed.SetRaw("a.b", "1");
    Vorn::ConfigurationView view("", viewed);
    EXPECT_EQ(view.GetString("a.b"), "1");
    // With an empty prefix no dot is put in front: the key arrives as "c", not ".c".
    view.SetRaw("c", "2");
    EXPECT_EQ(viewed.GetString("c"), "2");
    std::vector<std::string> names;
    view.Keys(names);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "c"}));
}

TEST(ConfigurationWatchSupportTest, SwitchAndViewHaveNoWatches) {
    MemoryConfiguration viewed;
    Vorn::ConfigurationView view("p", viewed);
    SwitchConfiguration runMode("", true);
    // The casts give both pointers one type, without which the braced list has no element type to
    // deduce.
    for (Vorn::Configuration* config :
         {static_cast<Vorn::Configuration*>(&view), static_cast<Vorn::Configuration*>(&runMode)}) {
        try {
            config->AddWatch("k", nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const Vorn::NotImplementedException& e) {
            // Unlike a refused write, which names the key, this exception carries neither message
            // nor code.
            EXPECT_EQ(e.Code(), 0);
            EXPECT_TRUE(e.Message().empty());
        }
        EXPECT_THROW(config->RemoveWatch(1), Vorn::NotImplementedException);
        EXPECT_THROW(config->ClearWatches(), Vorn::NotImplementedException);
        EXPECT_THROW(config->RemoveWatches("k"), Vorn::NotImplementedException);
    }
}

}  // namespace
