/*
 * Publishes a node's record and reads it back through the registry class, with VORN_REGISTRY_DIR
 * pointing at a fresh folder for each test. The record lasts as long as the object that Publish
 * returns: dropping that object removes the node, unless the pid stored there is no longer this
 * process's.
 */
#include "discovery_record.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "vorn/system/process.h"
#include "vorn/system/win_registry.h"

namespace Vorn {
namespace Http {
namespace {

class DiscoveryRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array.
        char folder[] = "/tmp/vorn-discovery-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        setenv("VORN_REGISTRY_DIR", folder, 1);
    }
    void TearDown() override {
        unsetenv("VORN_REGISTRY_DIR");
        std::filesystem::remove_all(folder_);
    }
    static bool NodeExists() {
        // Both roots are searched, so a record left under either one counts.
        WinRegistry key(HKEY_LOCAL_MACHINE, DiscoveryRecord::KeyOf("TestNode"));
        WinRegistry userKey(HKEY_CURRENT_USER, DiscoveryRecord::KeyOf("TestNode"));
        return key.KeyExists() || userKey.KeyExists();
    }

    std::string folder_;
};

TEST_F(DiscoveryRecordTest, RecordAppearsWhilePublishedAndGoesAway) {
    auto record = DiscoveryRecord::Publish("TestNode", 4321, false);
    ASSERT_TRUE(record);
    WinRegistry key(HKEY_LOCAL_MACHINE, DiscoveryRecord::KeyOf("TestNode"));
    EXPECT_EQ(key.GetInt("pid"), static_cast<std::int32_t>(Process::GetCurrentId()));
    EXPECT_EQ(key.GetInt("port"), 4321);
    EXPECT_EQ(key.GetString("exe"), Process::GetCurrent().GetName());
    EXPECT_EQ(key.GetString("protocol"), "HTTP");
    record.reset();
    EXPECT_FALSE(NodeExists());
}

TEST_F(DiscoveryRecordTest, NodeTakenOverByAnotherProcessIsLeftAlone) {
    auto record = DiscoveryRecord::Publish("TestNode", 4321, true);
    ASSERT_TRUE(record);
    {
        WinRegistry key(HKEY_LOCAL_MACHINE, DiscoveryRecord::KeyOf("TestNode"), false);
        EXPECT_EQ(key.GetString("protocol"), "HTTPS");
        // Any pid other than this process's marks a new owner; it has to be stored before the
        // reset below.
        key.SetInt("pid", 1);
    }
    record.reset();
    EXPECT_TRUE(NodeExists());
}

}  // namespace
}  // namespace Http
}  // namespace Vorn
