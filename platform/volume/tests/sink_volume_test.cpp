#include "vorn/volume/sink_volume.h"

#include <gtest/gtest.h>

#include "vorn/audio_rig/pulse_audio_rig.h"
#include "vorn/update_server/log_capture.h"

namespace {

class SinkVolumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!rig_.Running()) {
            GTEST_SKIP() << "no private sound server: " << rig_.Problem();
        }
    }
    // What the facade logged, shown when a test fails.
    std::string Logged() const {
        std::string text;
        for (const std::string& record : log_.Records()) {
            text += record + "\n";
        }
        return text;
    }

    Vorn::Testing::LogCapture log_;
    Vorn::Testing::PulseAudioRig rig_;
};

TEST_F(SinkVolumeTest, ReadsAndSetsTheDefaultOutput) {
    auto volume = Vorn::Audio::SinkVolume::Open({rig_.Address(), ""});
    ASSERT_TRUE(volume) << Logged();
    for (const double fraction : {0.0, 0.25, 0.69, 1.0}) {
        ASSERT_TRUE(volume->SetVolume(fraction)) << fraction;
        const auto read = volume->GetVolume();
        ASSERT_TRUE(read) << fraction;
        EXPECT_NEAR(*read, fraction, 1.0 / 65536) << fraction;
    }
    EXPECT_FALSE(volume->SetVolume(1.5));
    EXPECT_FALSE(volume->SetVolume(-0.1));
    EXPECT_NEAR(*volume->GetVolume(), 1.0, 1.0 / 65536);  // refused values changed nothing

    for (const bool muted : {true, false, true}) {
        ASSERT_TRUE(volume->SetMute(muted));
        EXPECT_EQ(volume->GetMute(), muted);
    }
}

TEST_F(SinkVolumeTest, FailuresAreReportedNotReadAsSilence) {
    EXPECT_FALSE(Vorn::Audio::SinkVolume::Open({"unix:/nonexistent/vorn/native", ""},
                                               std::chrono::seconds(2)));
    auto volume = Vorn::Audio::SinkVolume::Open({rig_.Address(), ""});
    ASSERT_TRUE(volume) << Logged();
    rig_.Stop();  // the session's sound server goes away
    EXPECT_EQ(volume->GetVolume(), std::nullopt);
    EXPECT_EQ(volume->GetMute(), std::nullopt);
    EXPECT_FALSE(volume->SetVolume(0.5));
    EXPECT_FALSE(volume->SetMute(true));
}

TEST(PulseServerTest, FindsTheSessionUsersServer) {
    Vorn::Processes::SessionUser user;
    user.uid = 1234;
    user.home = "/nonexistent/home";
    struct Case {
        std::vector<std::string> environment;
        std::string address;
        std::string cookie;
    };
    const Case cases[] = {
        {{}, "unix:/run/user/1234/pulse/native", ""},
        {{"XDG_RUNTIME_DIR=/tmp/rt"}, "unix:/tmp/rt/pulse/native", ""},
        {{"PULSE_SERVER=unix:/x/native", "PULSE_COOKIE=/x/cookie"}, "unix:/x/native", "/x/cookie"},
    };
    for (const Case& c : cases) {
        user.environment = c.environment;
        const auto server = Vorn::Audio::PulseServerFor(user);
        EXPECT_EQ(server.address, c.address);
        EXPECT_EQ(server.cookieFile, c.cookie);
    }
}

}  // namespace
