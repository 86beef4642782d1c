/*
 * Exercises a configuration assembled from other configurations, each added with an optional name,
 * a writeable flag and a priority number. Reads ask the layers from the lowest number upwards and
 * take the first answer, while a write goes to a single writeable layer. Changes made in a layer
 * are passed on to watchers only when a read would see them. The fixture collects the announced
 * keys in order, and the later tests cover the lifetime of the forwarding watches, adding layers
 * while another thread reads, and removing layers.
 */
#include "vorn/config/layered_configuration.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "vorn/config/configuration_view.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/foundation/exception.h"

namespace {

using Vorn::Configuration;
using Vorn::LayeredConfiguration;
using Vorn::MemoryConfiguration;

// Layers are handed out as shared pointers so that a test can keep its own handle and change or
// inspect a layer behind the layered configuration's back.
std::shared_ptr<MemoryConfiguration> Memory(
    std::initializer_list<std::pair<const char*, const char*>> values = {}) {
    auto config = std::make_shared<MemoryConfiguration>();
    for (const auto& value : values) {
        config->SetRaw(value.first, value.second);
    }
    return config;
}

class LayeredConfigurationTest : public ::testing::Test {
protected:
    // An empty key watches every key; the callback receives the name of the key that changed.
    void Watch(const std::string& key) {
        layered.AddWatch(key, [this](const std::string& changed) { heard.push_back(changed); });
    }

    LayeredConfiguration layered;
    std::vector<std::string> heard;
};

TEST_F(LayeredConfigurationTest, LowerPriorityIsAskedFirstAndLaterAddsWinTies) {
    auto first5 = Memory({{"who", "first5"}});
    // References are resolved against all layers, not just the one holding the text: ${who} is
    // answered here, but ${only} comes from second5.
    auto negative = Memory({{"who", "negative"}, {"ref", "${who}/${only}"}});
    auto second5 = Memory({{"who", "second5"}, {"only", "in-second5"}});
    layered.Add(first5, "first5", false, 5);
    layered.Add(negative, "negative", false, -100);
    // The order is now negative (-100), second5, first5: of the two layers with priority 5, the
    // one added later is asked first.
    layered.Add(second5, "second5", false, 5);

    EXPECT_EQ(layered.GetString("who"), "negative");
    EXPECT_EQ(layered.GetString("ref"), "negative/in-second5");
    negative->Remove("who");
    EXPECT_EQ(layered.GetString("who"), "second5");
    second5->Remove("who");
    EXPECT_EQ(layered.GetString("who"), "first5");
    EXPECT_TRUE(layered.Has("only"));
    EXPECT_FALSE(layered.Has("nowhere"));
}

TEST_F(LayeredConfigurationTest, WritesGoToTheWriteableLayerThatHoldsTheKeyElseTheFirst) {
    auto readOnly = Memory({{"k", "ro"}});
    auto firstWriteable = Memory();
    auto holder = Memory({{"k", "old"}});
    layered.Add(readOnly, false, 1);
    layered.Add(firstWriteable, true, 5);
    layered.Add(holder, true, 10);
    Watch("");

    // The read-only layer is passed over although it answers reads, and so is firstWriteable,
    // which comes earlier but lacks the key. The value lands in holder.
    layered.SetRaw("k", "new");
    EXPECT_EQ(holder->GetString("k"), "new");
    EXPECT_EQ(layered.GetString("k"), "ro");  // still shadowed
    EXPECT_TRUE(heard.empty());

    // No layer holds these keys, so they go to the writeable layer with the lowest number, 5
    // rather than 10.
    layered.AddRaw("fresh", "1");
    layered.SetRawList("list", {"a", "b"});
    EXPECT_EQ(firstWriteable->GetString("fresh"), "1");
    EXPECT_EQ(firstWriteable->GetStringList("list"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(heard, (std::vector<std::string>{"fresh", "list"}));
}

TEST_F(LayeredConfigurationTest, WriteWithoutWriteableLayerThrowsAndChangesNothing) {
    auto readOnly = Memory();
    layered.Add(readOnly, false, 0);
    try {
        layered.AddRaw("a.b", "1");
        FAIL() << "no exception";
    } catch (const Vorn::NotFoundException& e) {
        EXPECT_EQ(e.Message(), "No writeable configuration object to store the property: a.b");
        // The exception carries the source file it was thrown from, which must be the layered
        // configuration's own.
        EXPECT_NE(e.File().find("layered_configuration"), std::string::npos);
    }
    EXPECT_FALSE(readOnly->Has("a.b"));
}

TEST_F(LayeredConfigurationTest, RemoveTouchesOnlyTheFirstWriteableLayerHoldingTheKey) {
    auto readOnly = Memory({{"k", "ro"}, {"only-ro", "x"}});
    auto upper = Memory({{"k", "u"}, {"k.sub", "u"}});
    auto lower = Memory({{"k", "l"}});
    layered.Add(readOnly, false, 0);
    layered.Add(upper, true, 1);
    layered.Add(lower, true, 2);

    // Removing a key that only a read-only layer holds is silently ignored, whereas a write
    // without a writeable layer throws.
    layered.Remove("only-ro");
    EXPECT_TRUE(readOnly->Has("only-ro"));
    // The keys below "k" go with it, but only in this one layer, so a later read can still find
    // "k" elsewhere.
    layered.Remove("k");
    EXPECT_FALSE(upper->Has("k"));
    EXPECT_FALSE(upper->Has("k.sub"));
    EXPECT_TRUE(lower->Has("k"));
    EXPECT_TRUE(readOnly->Has("k"));
}

TEST_F(LayeredConfigurationTest, EnumerateListsEachNameOnceInLayerOrder) {
    layered.Add(Memory({{"log.a", "1"}, {"zeta", "1"}}), false, 0);
    layered.Add(Memory({{"alpha", "1"}, {"log.b", "1"}}), false, 1);
    std::vector<std::string> names;
    layered.Keys(names);
    // "log" exists in both layers and is listed where it first turns up. "alpha" comes last
    // because names follow the order of the layers and are not sorted as a whole.
    EXPECT_EQ(names, (std::vector<std::string>{"log", "zeta", "alpha"}));
    // The names from the previous call are replaced, not added to.
    layered.Keys("log", names);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

TEST_F(LayeredConfigurationTest, WatchersHearOnlyChangesAReadCanSee) {
    auto answering = Memory({{"log.path", "a"}});
    auto shadowed = Memory({{"log.path", "s"}});
    layered.Add(answering, true, 0);
    layered.Add(shadowed, true, 1);
    Watch("log.path");

    shadowed->SetRaw("log.path", "s2");
    EXPECT_TRUE(heard.empty());
    answering->SetRaw("log.path", "a2");  // directly on the layer
    // This write also changes the layer underneath, yet it must be heard once, not twice: two
    // writes give two entries.
    layered.SetRaw("log.path", "a3");     // through the layered configuration
    EXPECT_EQ(heard, (std::vector<std::string>{"log.path", "log.path"}));

    heard.clear();
    answering->Remove("log.path");  // a read now reaches the shadowed value: no announcement
    EXPECT_TRUE(heard.empty());
}

TEST_F(LayeredConfigurationTest, LayersWithoutWatchesAreAnnouncedOnlyForWritesThroughIt) {
    MemoryConfiguration viewed;
    // The view reads and writes "viewed" but does not report changes made to it, so the layered
    // configuration has to announce its own writes.
    auto view = std::make_shared<Vorn::ConfigurationView>("", viewed);
    layered.Add(view, true, 0);
    Watch("");
    layered.SetRaw("k", "1");
    // This bypasses both the view and the layered configuration, so nobody hears about "j".
    viewed.SetRaw("j", "1");
    EXPECT_EQ(heard, (std::vector<std::string>{"k"}));
    EXPECT_EQ(viewed.GetString("k"), "1");
}

// Single values and lists are fetched through separate calls, so both have to fail to cover
// GetString and GetStringList.
class ThrowingConfiguration : public MemoryConfiguration {
public:
    bool GetRaw(const std::string&, std::string&) const override {
        throw std::runtime_error("broken layer");
    }
    bool GetRawList(const std::string&, std::vector<std::string>&) const override {
        throw std::runtime_error("broken layer");
    }
};

TEST_F(LayeredConfigurationTest, AFailingLayerDoesNotHideTheOthers) {
    // The failing layer is asked first, so every read below has to get past its exception.
    layered.Add(std::make_shared<ThrowingConfiguration>(), false, 0);
    layered.Add(Memory({{"k", "v"}}), false, 1);
    EXPECT_EQ(layered.GetString("k"), "v");
    EXPECT_EQ(layered.GetStringList("k"), (std::vector<std::string>{"v"}));
    EXPECT_FALSE(layered.Has("missing"));
}

TEST_F(LayeredConfigurationTest, FindReturnsTheFirstLayerWithTheName) {
    auto unnamed = Memory();
    auto named = Memory();
    layered.Add(named, "INTERNAL", true, 1);
    layered.Add(unnamed, true, 2);
    layered.Add(Memory(), true, 3);
    // Layers added without a name have an empty one, so this finds the first unnamed layer in
    // priority order, 2 before 3.
    EXPECT_EQ(layered.Find(""), unnamed);
    EXPECT_EQ(layered.Find("INTERNAL"), named);
    // Names are compared with regard to case.
    EXPECT_EQ(layered.Find("internal"), nullptr);
}

// Records what the layered configuration does to a layer's watches.
class RecordingConfiguration : public MemoryConfiguration {
public:
    int AddWatch(const std::string& key, WatchCallback callback) override {
        const int id = MemoryConfiguration::AddWatch(key, std::move(callback));
        added.push_back(id);
        return id;
    }
    void RemoveWatch(int id) override {
        removed.push_back(id);
        MemoryConfiguration::RemoveWatch(id);
    }
    std::vector<int> added;
    std::vector<int> removed;
};

TEST(LayeredConfigurationLifetimeTest, ForwardersEndWithTheLayeredConfiguration) {
    auto shared = std::make_shared<RecordingConfiguration>();
    LayeredConfiguration survivor;
    survivor.Add(shared, true, 0);
    int survivorHeard = 0;
    survivor.AddWatch("", [&](const std::string&) { ++survivorHeard; });
    {
        LayeredConfiguration shortLived;
        shortLived.Add(shared, true, 0);
        // Each Add registers one forwarding watch on the layer: added[0] belongs to survivor,
        // added[1] to shortLived.
        ASSERT_EQ(shared->added.size(), 2u);
    }
    // The destructor must take back only its own watch; removing the other would leave survivor
    // deaf to the change below.
    EXPECT_EQ(shared->removed, (std::vector<int>{shared->added[1]}));
    shared->SetRaw("k", "v");
    EXPECT_EQ(survivorHeard, 1);
}

// A change already being announced when the layered configuration goes away must not reach it.
TEST(LayeredConfigurationLifetimeTest, AnnouncementInFlightDoesNotReachADestroyedLayered) {
    auto layer = std::make_shared<MemoryConfiguration>();
    auto layered = std::make_unique<LayeredConfiguration>();
    // Registered before the forwarder, so it runs first in the same announcement.
    layer->AddWatch("", [&](const std::string&) { layered.reset(); });
    layered->Add(layer, true, 0);
    layered->AddWatch("", [](const std::string&) { ADD_FAILURE() << "called after its end"; });
    // The first callback destroys the layered configuration while the forwarder is still due in
    // the same announcement, so the forwarder must notice that its target is gone.
    layer->SetRaw("k", "v");
    EXPECT_EQ(layered, nullptr);
    // The first callback runs again and resets a pointer that is already empty, which does
    // nothing.
    layer->SetRaw("k", "w");
}

TEST(LayeredConfigurationConcurrencyTest, ReadersSeeEveryLayerWhileAnotherThreadAdds) {
    LayeredConfiguration layered;
    // With priority 1000 this layer is asked after all those added below, so a read has to walk
    // the whole list to reach it.
    layered.Add(Memory({{"base", "b"}}), true, 1000);
    std::atomic<bool> adding{true};
    std::atomic<int> wrongReads{0};
    std::thread reader([&] {
        while (adding.load()) {
            // The default differs from "b", so a read that misses the layer is counted as wrong
            // instead of throwing inside the thread.
            if (layered.GetString("base", "") != "b") {
                ++wrongReads;
            }
            layered.Find("nothing");
        }
    });
    for (int i = 0; i < 300; ++i) {
        // Priorities run from 0 to 6 over and over, so new layers are inserted at many places in
        // the list and not just at one end.
        layered.Add(Memory({{"n", "1"}}), "layer" + std::to_string(i), false, i % 7);
    }
    // The reader loops until this flag drops, so it must be cleared before join(), which would
    // otherwise wait forever.
    adding = false;
    reader.join();
    EXPECT_EQ(wrongReads.load(), 0);
    EXPECT_NE(layered.Find("layer299"), nullptr);
}

TEST_F(LayeredConfigurationTest, RemoveLayerByNameTakesOnlyTheFirstLayerOfThatName) {
    auto first = Memory({{"who", "first"}});
    auto second = Memory({{"who", "second"}});
    auto unnamed = Memory({{"who", "unnamed"}});
    layered.Add(first, "twin", false, 0);
    layered.Add(second, "twin", false, 1);
    layered.Add(unnamed, false, 2);

    layered.RemoveLayer("twin");
    EXPECT_EQ(layered.GetString("who"), "second");
    layered.RemoveLayer("twin");
    EXPECT_EQ(layered.GetString("who"), "unnamed");
    // An empty name removes the first unnamed layer, just as Find("") would return it.
    layered.RemoveLayer("");
    EXPECT_FALSE(layered.Has("who"));
    layered.RemoveLayer("no such layer");  // nothing to do, no error
}

TEST_F(LayeredConfigurationTest, RemoveLayerByConfigurationMatchesTheObjectItself) {
    auto kept = Memory({{"who", "kept"}});
    auto removed = Memory({{"who", "removed"}});
    layered.Add(kept, "same", false, 1);
    layered.Add(removed, "same", false, 0);

    // A layer is matched by identity, not by its contents, so this call removes nothing.
    layered.RemoveLayer(Memory({{"who", "removed"}}));  // equal contents, another object
    EXPECT_EQ(layered.GetString("who"), "removed");
    // Both layers are named "same", so removal by object is what picks the right one here.
    layered.RemoveLayer(removed);
    EXPECT_EQ(layered.GetString("who"), "kept");
    EXPECT_EQ(layered.Find("same"), kept);
}

TEST_F(LayeredConfigurationTest, ARemovedLayerIsNoLongerRelayedOrWritten) {
    auto removed = Memory({{"key", "old"}});
    layered.Add(removed, "layer", true, 0);
    Watch("key");
    layered.RemoveLayer("layer");

    // The layer lives on with its owner, but its changes no longer reach the watcher.
    removed->SetString("key", "changed after removal");
    EXPECT_TRUE(heard.empty());
    EXPECT_THROW(layered.SetString("key", "x"), Vorn::NotFoundException);  // no writeable layer
    EXPECT_EQ(removed->GetString("key"), "changed after removal");
}

TEST_F(LayeredConfigurationTest, ALayerAddedAgainAfterRemovalGoesBeforeItsPriorityPeers) {
    auto peer = Memory({{"who", "peer"}});
    layered.Add(Memory({{"who", "old"}}), "replaced", false, 0);
    layered.Add(peer, "peer", false, 0);  // asked before "replaced" now
    layered.RemoveLayer("replaced");
    // The new layer does not take over the old one's place behind "peer". It counts as the latest
    // one added with priority 0 and is therefore asked first.
    layered.Add(Memory({{"who", "new"}}), "replaced", false, 0);
    EXPECT_EQ(layered.GetString("who"), "new");
}

}  // namespace
