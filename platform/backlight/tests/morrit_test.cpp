/*
 * Runs the subsystem and its client against a temporary folder that stands in for the sysfs
 * backlight tree. The fixture points morrit.backlightdir at that folder and registers the
 * subsystem, but leaves Initialize to the tests, because the devices must exist before the client
 * looks for them. Results are checked both through the client and by reading bl_power directly.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "vorn/backlight/morrit.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/subsystem/subsystem_manager.h"

namespace {

namespace fs = std::filesystem;

class MorritTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/vorn-backlight-XXXXXX";
        // mkdtemp replaces the X's in place, which is why folder is a writable array.
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        configuration_.SetString("morrit.backlightdir", folder_);
        manager_.Add(system_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    void AddDevice(const std::string& name, const std::string& power) {
        fs::create_directories(folder_ + "/" + name);
        // An empty power makes a device folder without bl_power.
        if (!power.empty()) {
            std::ofstream(folder_ + "/" + name + "/bl_power") << power;
        }
    }
    std::string Power(const std::string& name) {
        std::string text;
        std::ifstream(folder_ + "/" + name + "/bl_power") >> text;
        return text;
    }

    std::string folder_;
    Vorn::MemoryConfiguration configuration_;
    std::shared_ptr<Vorn::MorritSystem> system_ = std::make_shared<Vorn::MorritSystem>();
    Vorn::SubsystemManager manager_;
};

TEST_F(MorritTest, ReadsAndSwitchesThePanelBacklight) {
    // Sorts before panel, so the client reaches panel only by skipping folders without bl_power.
    AddDevice("a_no_power", "");
    AddDevice("panel", "0\n");
    manager_.Initialize(configuration_);
    auto found = std::dynamic_pointer_cast<Vorn::Morrit>(manager_.FindSubsystem("MorritSystem"));
    ASSERT_TRUE(found);
    ::Morrit& client = found->GetMorrit();

    bool on = false;
    EXPECT_EQ(client.GetBackLightState(on), 0);
    EXPECT_TRUE(on);
    EXPECT_EQ(client.SetBackLightState(false), 0);
    EXPECT_EQ(Power("panel"), "4");
    EXPECT_EQ(client.GetBackLightState(on), 0);
    EXPECT_FALSE(on);
    EXPECT_EQ(client.SetBackLightState(true), 0);
    EXPECT_EQ(Power("panel"), "0");

    // Text that is no number fails the integer read, giving EIO.
    std::ofstream(folder_ + "/panel/bl_power") << "garbage";
    EXPECT_NE(client.GetBackLightState(on), 0);
    manager_.Uninitialize();
}

TEST_F(MorritTest, MachineWithoutBacklightDropsTheSubsystem) {
    // The folder exists but offers no bl_power, so Initialize returns false.
    AddDevice("a_no_power", "");
    manager_.Initialize(configuration_);
    EXPECT_EQ(manager_.FindSubsystem("MorritSystem"), nullptr);

    ::Morrit missing(folder_ + "/nothing");
    bool on = true;
    EXPECT_NE(missing.GetBackLightState(on), 0);
    EXPECT_NE(missing.SetBackLightState(false), 0);
}

}  // namespace
