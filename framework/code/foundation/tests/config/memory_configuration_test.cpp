/*
 * Pins down how MemoryConfiguration keeps lists of strings under dotted keys and tells watchers
 * about changes. The fixture owns one configuration and a log that the callbacks append to, so a
 * test registers watches, changes keys and compares the log with the exact order it expects. A
 * watch hears nothing of earlier writes, which is why several tests fill the store first and call
 * Watch afterwards. The last test counts with an atomic instead of the log, because its writers
 * run on several threads.
 */
#include "vorn/config/memory_configuration.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "vorn/foundation/exception.h"

namespace {

using Vorn::MemoryConfiguration;

// Records every announcement as "watch-name:changed-key".
class MemoryConfigurationTest : public ::testing::Test {
protected:
    // The callback owns a copy of name, so an entry tells which watch fired as well as which key
    // changed. A watch on the empty key is handed the real key: "all:a", not "all:".
    void Watch(const std::string& key, const std::string& name) {
        config.AddWatch(key, [this, name](const std::string& changed) {
            heard.push_back(name + ":" + changed);
        });
    }

    MemoryConfiguration config;
    std::vector<std::string> heard;
};

using Heard = std::vector<std::string>;

TEST_F(MemoryConfigurationTest, ChangesAnnounceTheKeyThenEveryKeyButSameValueDoesNot) {
    Watch("", "all");
    Watch("a", "a");
    config.SetRaw("a", "1");
    EXPECT_EQ(heard, (Heard{"a:a", "all:a"}));

    heard.clear();
    config.SetRaw("a", "1");
    EXPECT_TRUE(heard.empty());

    // Appending makes the list "1","2", which counts as a change. The SetRaw below then passes the
    // old first value but still announces, since the comparison is with the whole list.
    config.AddRaw("a", "2");
    EXPECT_EQ(heard, (Heard{"a:a", "all:a"}));
    heard.clear();
    config.SetRaw("a", "1");  // "1","2" becomes "1"
    EXPECT_EQ(heard, (Heard{"a:a", "all:a"}));
    std::vector<std::string> values;
    ASSERT_TRUE(config.GetRawList("a", values));
    EXPECT_EQ(values, (std::vector<std::string>{"1"}));
}

TEST_F(MemoryConfigurationTest, KeysSetTogetherAreAnnouncedAfterwardsWhenTheyChanged) {
    config.SetRaw("a", "1");
    Watch("", "all");
    // Runs after "all" for the same key, as watchers are called in the order they were added. It
    // reads the configuration from inside the callback to see the state at that moment.
    config.AddWatch("", [this](const std::string&) {
        // Every key is in place by the first announcement.
        heard.push_back("b=" + config.GetString("b", "?") + " c=" + config.GetString("c", "?"));
    });
    // Of the four pairs, "a" already holds "1" and the empty key is not stored, so just "c" and
    // "b" are announced, in the order given and not in key order.
    config.SetRaws({{"c", "3"}, {"a", "1"}, {"", "x"}, {"b", "2"}});
    EXPECT_EQ(heard, (Heard{"all:c", "b=2 c=3", "all:b", "b=2 c=3"}));
}

TEST_F(MemoryConfigurationTest, AddKeepsDuplicatesAndAnnouncesEachTime) {
    Watch("k", "k");
    config.AddRaw("k", "v");
    // Adding an equal value still lengthens the list, so it is announced, unlike SetRaw with an
    // unchanged value.
    config.AddRaw("k", "v");
    std::vector<std::string> values;
    ASSERT_TRUE(config.GetRawList("k", values));
    EXPECT_EQ(values, (std::vector<std::string>{"v", "v"}));
    EXPECT_EQ(heard, (Heard{"k:k", "k:k"}));
}

TEST_F(MemoryConfigurationTest, EmptyAndNulKeysAreNeverStored) {
    Watch("", "all");
    // The length is needed: built from the literal alone, the string would end at the NUL and
    // repeat the empty-key case.
    const std::string nulKey("\0x", 2);
    for (const std::string& key : {std::string(), nulKey}) {
        config.SetRaw(key, "v");
        config.SetRawList(key, {"v"});
        config.AddRaw(key, "v");
    }
    EXPECT_TRUE(config.Snapshot().empty());
    EXPECT_TRUE(heard.empty());
}

TEST_F(MemoryConfigurationTest, RemoveTakesTheKeyAndItsSubtreeAndAnnouncesOnlyTheKey) {
    // "ab" and "a-b" begin with "a" but lie outside its subtree, which starts at "a.". As '-'
    // sorts before '.', "a-b" even stands between "a" and "a.b" in byte order, so a removal may
    // not treat the keys after "a" as one unbroken run.
    for (const char* key : {"a", "a.b", "a.b.c", "ab", "a-b"}) {
        config.SetRaw(key, "v");
    }
    Watch("a", "a");
    Watch("a.b", "a.b");
    Watch("", "all");
    config.RemoveRaw("a");
    // The watch on "a.b" stays silent although its key is gone too.
    EXPECT_EQ(heard, (Heard{"a:a", "all:a"}));
    MemoryConfiguration::ValueMap expected{{"a-b", {"v"}}, {"ab", {"v"}}};
    EXPECT_EQ(config.Snapshot(), expected);

    heard.clear();
    // Removing a key that is already absent is announced all the same.
    config.RemoveRaw("a");
    EXPECT_EQ(heard, (Heard{"a:a", "all:a"}));
}

// The empty key stands for the root: removing it removes nothing and tells no watcher.
TEST_F(MemoryConfigurationTest, RemovingTheEmptyKeyKeepsTheStore) {
    config.SetRaw("a", "1");
    config.SetRaw("b.c", "2");
    Watch("", "all");
    config.RemoveRaw("");
    config.Remove("");
    EXPECT_EQ(config.Snapshot().size(), 2u);
    EXPECT_TRUE(heard.empty());
}

TEST_F(MemoryConfigurationTest, EnumerateListsDirectChildrenOnceInKeyOrder) {
    // In byte order "a.x-y" falls between "a.x" and "a.x.q", so child "x" turns up twice with
    // "x-y" in between. Skipping a name just because it equals the previous one would list "x"
    // twice.
    for (const char* key : {"a.x", "a.y.z", "a.y.w", "ab.c", "a.x-y", "a.x.q", "b"}) {
        config.SetRaw(key, "v");
    }
    // EnumerateRaw appends to what the vector holds, hence the clear() before each later call.
    std::vector<std::string> names{"kept"};
    config.EnumerateRaw("a", names);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "x", "x-y", "y"}));
    names.clear();
    config.EnumerateRaw("", names);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "ab", "b"}));
    names.clear();
    config.EnumerateRaw("a.x.q", names);
    EXPECT_TRUE(names.empty());
}

TEST_F(MemoryConfigurationTest, KeyWithAnEmptyListExistsButHasNoValue) {
    Watch("", "all");
    // Creating a key with no values is not announced, yet the key exists from here on. GetRaw then
    // fails and leaves its output alone, while GetRawList succeeds and adds nothing.
    config.SetRawList("k", {});
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(config.Has("k"));
    std::string value = "untouched";
    EXPECT_FALSE(config.GetRaw("k", value));
    EXPECT_EQ(value, "untouched");
    std::vector<std::string> values{"untouched"};
    EXPECT_TRUE(config.GetRawList("k", values));
    EXPECT_EQ(values, (std::vector<std::string>{"untouched"}));
    EXPECT_THROW(config.GetString("k"), Vorn::NotFoundException);
}

TEST_F(MemoryConfigurationTest, WatchesHearOnlyTheirExactKey) {
    Watch("a.b", "ab");
    config.SetRaw("a", "1");
    config.SetRaw("a.b.c", "1");
    EXPECT_TRUE(heard.empty());
    config.SetRaw("a.b", "1");
    EXPECT_EQ(heard, (Heard{"ab:a.b"}));
}

TEST_F(MemoryConfigurationTest, WatchIdsCountUpAndSurviveClearing) {
    EXPECT_EQ(config.AddWatch("a", nullptr), 1);
    EXPECT_EQ(config.AddWatch("a", nullptr), 2);
    config.ClearWatches();
    // The counter is not reset by ClearWatches, so an id kept from before cannot name a newer
    // watch.
    EXPECT_EQ(config.AddWatch("a", nullptr), 3);
}

TEST_F(MemoryConfigurationTest, RemovedWatchesStaySilent) {
    Watch("a", "first");
    const int second =
        config.AddWatch("a", [this](const std::string&) { heard.push_back("second"); });
    Watch("b", "b");
    config.RemoveWatch(second);
    // An id that was never given out is ignored.
    config.RemoveWatch(999);
    config.RemoveWatches("b");
    config.SetRaw("a", "1");
    config.SetRaw("b", "1");
    EXPECT_EQ(heard, (Heard{"first:a"}));
}

TEST_F(MemoryConfigurationTest, AFailingWatcherDoesNotSilenceTheOthers) {
    // The exception must not leave SetRaw either: the value is stored and the later watcher is
    // still called.
    config.AddWatch("a", [](const std::string&) { throw std::runtime_error("boom"); });
    config.AddWatch("a", nullptr);  // calling it throws std::bad_function_call
    Watch("a", "after");
    config.SetRaw("a", "1");
    EXPECT_EQ(heard, (Heard{"after:a"}));
    EXPECT_EQ(config.GetString("a"), "1");
}

TEST_F(MemoryConfigurationTest, CallbacksMayChangeTheConfigurationAndItsWatches) {
    int lateId = 0;
    int secondId = 0;
    // The watchers of "a" are collected before the first call, so removing "second" comes too late
    // for this round and "late" is not heard in it. The nested SetRaw announces "b" at once, which
    // puts "b:b" before "second". Holding a non-recursive lock during callbacks would hang here.
    config.AddWatch("a", [&](const std::string&) {
        heard.push_back("first");
        config.RemoveWatch(secondId);  // already collected: still called this round
        lateId = config.AddWatch("a", [&](const std::string&) { heard.push_back("late"); });
        config.SetRaw("b", config.GetString("a") + "!");
    });
    secondId = config.AddWatch("a", [&](const std::string&) { heard.push_back("second"); });
    Watch("b", "b");
    config.SetRaw("a", "1");
    EXPECT_EQ(heard, (Heard{"first", "b:b", "second"}));
    EXPECT_EQ(config.GetString("b"), "1!");
    EXPECT_GT(lateId, secondId);
}

TEST_F(MemoryConfigurationTest, ClearIsSilentAndForgetsValues) {
    config.SetRaw("a", "1");
    Watch("", "all");
    config.Clear();
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(config.Has("a"));
    // The same value counts as a change again because Clear dropped the old one. The entry also
    // shows that Clear left the watch in place.
    config.SetRaw("a", "1");
    EXPECT_EQ(heard, (Heard{"all:a"}));
}

TEST_F(MemoryConfigurationTest, ConcurrentWritersLoseNothing) {
    constexpr int kThreads = 4;
    constexpr int kKeysEach = 200;
    std::atomic<int> announced{0};
    config.AddWatch("", [&](const std::string&) { ++announced; });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([this, t] {
            for (int i = 0; i < kKeysEach; ++i) {
                // All threads append to one list, so a lost update would shorten it; the keys of
                // the next line are distinct per thread.
                config.AddRaw("shared", std::to_string(t));
                config.SetRaw("t" + std::to_string(t) + "." + std::to_string(i), "v");
            }
        });
    }
    for (auto& writer : writers) {
        // Joining comes before the checks and before announced, which the watch refers to, goes
        // out of scope.
        writer.join();
    }
    EXPECT_EQ(config.GetStringList("shared").size(), std::size_t{kThreads * kKeysEach});
    // 4 threads with 200 rounds give 800 values in "shared", 800 keys of their own plus "shared"
    // itself, 801, and two announcements a round, 1600.
    EXPECT_EQ(config.Snapshot().size(), std::size_t{kThreads * kKeysEach + 1});
    EXPECT_EQ(announced.load(), 2 * kThreads * kKeysEach);
}

}  // namespace
