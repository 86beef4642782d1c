/*
 * Runs the backlight helpers against a temporary folder that stands in for a panel, so that what
 * they read and write shows in a plain file. Panel lays out the state file, points the
 * configuration at the folder and only then initializes the manager that finds the subsystem.
 * Power reads the same file back to show whether a call wrote to it. Tests that set up a panel
 * uninitialize the manager before the fixture goes.
 */
#include "libs/common/utils/backlight.h"

#include <gtest/gtest.h>

#include "vorn/backlight/morrit.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/subsystem/subsystem_manager.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"

namespace {

class BacklightTest : public ::testing::Test {
protected:
    // A panel whose bl_power file holds `power`; the subsystem as the application would find it.
    std::shared_ptr<Vorn::Subsystem> Panel(const std::string& power) {
        folder_.Write("panel/bl_power", power);
        configuration_.SetString("morrit.backlightdir", folder_.Root());
        manager_.Add(std::make_shared<Vorn::MorritSystem>());
        manager_.Initialize(configuration_);
        return manager_.FindSubsystem(Vorn::kMorritSystemName);
    }
    std::string Power() { return Vorn::Testing::ReadText(folder_.Path("panel/bl_power")); }

    // Declared first and so destroyed last: the folder outlives the configuration and the manager
    // that point into it.
    Vorn::Testing::TempFolder folder_{"vorn-utils-backlight"};
    Vorn::MemoryConfiguration configuration_;
    Vorn::SubsystemManager manager_;
};

TEST_F(BacklightTest, WithoutTheSubsystemNothingIsSupported) {
    EXPECT_FALSE(libs::common::utils::IsBacklightSupported(nullptr));
    EXPECT_FALSE(libs::common::utils::SetBacklight(true, nullptr));
    EXPECT_FALSE(libs::common::utils::IsBacklightSupported());  // no application runs
}

TEST_F(BacklightTest, SwitchesOnlyWhenTheStateDiffers) {
    const auto panel = Panel("0  \n");  // on, written in a way the client never writes
    ASSERT_TRUE(panel);
    EXPECT_TRUE(libs::common::utils::IsBacklightSupported(panel));
    EXPECT_TRUE(libs::common::utils::SetBacklight(true, panel));
    EXPECT_EQ(Power(), "0  \n");  // already on: not written
    EXPECT_TRUE(libs::common::utils::SetBacklight(false, panel));
    // Only the first character counts here, so the check does not depend on what follows the
    // number.
    EXPECT_EQ(Power().substr(0, 1), "4");
    EXPECT_TRUE(libs::common::utils::SetBacklight(true, panel));
    EXPECT_EQ(Power().substr(0, 1), "0");
    manager_.Uninitialize();
}

TEST_F(BacklightTest, AnUnreadableStateIsUnsupported) {
    const auto panel = Panel("0\n");
    ASSERT_TRUE(panel);
    // Spoiled after the subsystem was found, so the refusals below come from reading the state at
    // each call.
    Vorn::Testing::WriteText(folder_.Path("panel/bl_power"), "garbage");
    EXPECT_FALSE(libs::common::utils::IsBacklightSupported(panel));
    EXPECT_FALSE(libs::common::utils::SetBacklight(false, panel));
    EXPECT_EQ(Power(), "garbage");
    manager_.Uninitialize();
}

}  // namespace
