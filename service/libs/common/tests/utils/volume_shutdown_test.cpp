/*
 * Tests the volume helper against a sound server of the test's own, and the shutdown helper
 * against a mock login manager. Volume::Create finds its server through the session user lookup,
 * so the fixture installs a lookup whose environment names the rig's address before a test body
 * runs, and clears it afterwards. The shutdown test compares both the returned value and the calls
 * the mock recorded, so a wrong call fails it even when the result is right.
 */
#include <gmock/gmock.h>
#include <unistd.h>

#include "libs/common/utils/session.h"
#include "libs/common/utils/shutdown.h"
#include "libs/common/utils/volume.h"
#include "vorn/audio_rig/pulse_audio_rig.h"
#include "vorn/logind_rig/logind_mock_rig.h"
#include "vorn/volume/sink_volume.h"

namespace {

using ::testing::ElementsAre;

// A session user of the test's own whose sound server is the rig's.
class VolumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!rig_.Running()) {
            GTEST_SKIP() << "no private sound server: " << rig_.Problem();
        }
        const std::vector<std::string> environment = {"PULSE_SERVER=" + rig_.Address()};
        // The lambda keeps its own copy of the environment because it is called after SetUp has
        // returned.
        libs::common::utils::SetSessionUserLookup(
            [environment] { return Vorn::Processes::DescribeUser(getuid(), environment); });
    }
    // Runs after a skipped SetUp too, and before rig_ is destroyed, so no later test gets a lookup
    // naming a server that is gone.
    void TearDown() override { libs::common::utils::SetSessionUserLookup({}); }

    Vorn::Testing::PulseAudioRig rig_;
};

TEST_F(VolumeTest, SetLevelsReadBackInWholePercent) {
    const auto volume = libs::common::utils::Volume::Create();
    ASSERT_TRUE(volume);
    // Some levels are awkward in floating point: 29 / 100.0 * 100 comes out just below 29 in
    // doubles, so plain truncation would read back 28.
    for (const uint8_t level : {0, 1, 9, 29, 69, 95, 100}) {
        ASSERT_TRUE(volume->SetVolume(level)) << int(level);
        EXPECT_EQ(volume->GetVolume(), level) << int(level);
    }
    // A level clamped to 100 would read back the same, so only the false result shows that 101 was
    // refused.
    EXPECT_FALSE(volume->SetVolume(101));
    EXPECT_EQ(volume->GetVolume(), 100);
    EXPECT_TRUE(volume->SetMute(true));
    EXPECT_TRUE(volume->SetMute(false));
}

TEST_F(VolumeTest, ReadsTruncatedAndCapped) {
    // A second handle on the same server, because Volume::SetVolume takes whole percents and
    // cannot produce the fractions below.
    auto sink = Vorn::Audio::SinkVolume::Open(
        *Vorn::Processes::DescribeUser(getuid(), {"PULSE_SERVER=" + rig_.Address()}));
    ASSERT_TRUE(sink);
    const auto volume = libs::common::utils::Volume::Create();
    ASSERT_TRUE(volume);
    struct Case {
        double fraction;
        uint8_t level;
    };
    // 0.699 is 69.9 percent and must read 69, where rounding would give 70; likewise 0.999 reads
    // 99, not 100.
    for (const Case c : {Case{0.699, 69}, Case{0.005, 0}, Case{0.999, 99}}) {
        ASSERT_TRUE(sink->SetVolume(c.fraction));
        EXPECT_EQ(volume->GetVolume(), c.level) << c.fraction;
    }
}

TEST_F(VolumeTest, AMissingServerGivesNoVolumeAndALostOneFailsEveryCall) {
    const auto volume = libs::common::utils::Volume::Create();
    ASSERT_TRUE(volume);
    rig_.Stop();
    EXPECT_EQ(volume->GetVolume(), std::nullopt);  // reported, not read as 0
    EXPECT_FALSE(volume->SetVolume(50));
    EXPECT_FALSE(volume->SetMute(true));
    EXPECT_FALSE(libs::common::utils::Volume::Create());
    libs::common::utils::SetSessionUserLookup([] { return std::nullopt; });
    EXPECT_FALSE(libs::common::utils::Volume::Create());  // nobody logged on
}

TEST(ShutdownTest, PowersOffOnlyWhereTheLoginManagerAllowsIt) {
    struct Case {
        const char* parameters;
        bool expected;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"{}", true, {"CanPowerOff", "PowerOff False"}},
        {"{\"CanPowerOff\": \"no\"}", false, {"CanPowerOff"}},
    };
    for (const Case& c : cases) {
        // A new mock for each case, so Calls() holds that case's calls alone: the refused case
        // must stop after CanPowerOff.
        Vorn::Testing::LogindMockRig logind(c.parameters);
        ASSERT_TRUE(logind.Running()) << logind.Problem();
        EXPECT_EQ(libs::common::utils::Shutdown(true), c.expected) << c.parameters;
        EXPECT_EQ(logind.Calls(), c.calls) << c.parameters;
    }
}

}  // namespace
