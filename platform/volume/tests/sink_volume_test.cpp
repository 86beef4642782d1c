#include "vorn/volume/sink_volume.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorn/audio_rig/cookie_trap.h"
#include "vorn/audio_rig/first_packet_listener.h"
#include "vorn/audio_rig/pulse_audio_rig.h"
#include "vorn/audio_rig/root_only_sound_servers.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/fifo_release.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"
#include "vorn/test_support/throwaway_account.h"
#include "vorn/update_server/log_capture.h"
#include "vorn/volume/sound_helper.h"

namespace {

// Ends the process's sound helper and waits until it is gone: a test's account goes only then.
void EndSharedHelper() {
    const pid_t pid = Vorn::Audio::SoundHelper::StopShared();
    EXPECT_TRUE(pid == 0 || Vorn::Testing::Eventually([&] {
                    return !std::filesystem::exists("/proc/" + std::to_string(pid));
                }));
}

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

    // This program's own account, whose session's sound server is the rig's.
    Vorn::Processes::SessionUser RigUser() const {
        return *Vorn::Processes::DescribeUser(getuid(), {"PULSE_SERVER=" + rig_.Address()});
    }

    Vorn::Testing::LogCapture log_;
    Vorn::Testing::PulseAudioRig rig_;
};

TEST_F(SinkVolumeTest, ReadsAndSetsTheDefaultOutput) {
    auto volume = Vorn::Audio::SinkVolume::Open(RigUser());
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
        EXPECT_EQ(rig_.OutputMuted(), muted);
    }
}

TEST_F(SinkVolumeTest, FailuresAreReportedNotReadAsSilence) {
    EXPECT_FALSE(Vorn::Audio::SinkVolume::Open(
        *Vorn::Processes::DescribeUser(getuid(), {"PULSE_SERVER=unix:/nonexistent/vorn/native"}),
        std::chrono::seconds(2)));
    auto volume = Vorn::Audio::SinkVolume::Open(RigUser());
    ASSERT_TRUE(volume) << Logged();
    rig_.Stop();  // the session's sound server goes away
    EXPECT_EQ(volume->GetVolume(), std::nullopt);
    EXPECT_FALSE(volume->SetVolume(0.5));
    EXPECT_FALSE(volume->SetMute(true));
}

// A session user that is an account of its own, whose session names a cookie file.
class PulseCookieTest : public SinkVolumeTest {
protected:
    void SetUp() override {
        SinkVolumeTest::SetUp();
        std::string whyNot;
        account_ = Vorn::Testing::ThrowawayAccount::Create(whyNot);
        if (!account_) {
            GTEST_SKIP() << whyNot;
        }
        ASSERT_EQ(chmod(folder_.Root().c_str(), 0755), 0);
    }
    void TearDown() override { EndSharedHelper(); }

    Vorn::Processes::SessionUser UserWith(const std::vector<std::string>& environment) {
        auto user = Vorn::Processes::DescribeUser(account_->Uid(), environment);
        EXPECT_TRUE(user);
        return user ? *user : Vorn::Processes::SessionUser{};
    }

    std::unique_ptr<Vorn::Testing::ThrowawayAccount> account_;
    Vorn::Testing::TempFolder folder_{"vorn-pulse-cookie"};
};

// The helper runs as the user, who may put another program in its place: a level it reports is
// taken only when it is one (a number, not below silence), never read as something else.
TEST(SinkVolumeAnswers, ALevelThatIsNoneIsNotRead) {
    const struct {
        const char* reported;
        std::optional<double> read;
    } cases[] = {{"0.5", 0.5},          {"0", 0.0},
                 {"-5", std::nullopt},  {"nan", std::nullopt},
                 {"inf", std::nullopt}, {"0.5x", std::nullopt}};
    const auto user = Vorn::Processes::DescribeUser(geteuid(), {});
    ASSERT_TRUE(user);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        // A stand-in that answers the opening with a sink's name and then the level asked for.
        const std::string level = std::string("1") + c.reported;
        char length[8];
        std::snprintf(length, sizeof length, "\\%03o", static_cast<unsigned>(level.size()));
        const std::string script = "printf '\\005\\000\\000\\0001sink' >&3; printf '" +
                                   std::string(length) + "\\000\\000\\000" + level +
                                   "' >&3; exec sleep 60";
        Vorn::Audio::SoundHelper helper({"/bin/sh", "-c", script});
        auto volume = Vorn::Audio::SinkVolume::Open(helper, *user, std::chrono::milliseconds(100));
        ASSERT_TRUE(volume);
        EXPECT_EQ(volume->GetVolume(), c.read);
    }
}

TEST_F(PulseCookieTest, RootsCookieNeverReachesTheUsersServer) {
    // 256 bytes only root may read, named by the session as its cookie.
    const std::string secret(256, 'S');
    folder_.Write("root-cookie", secret);
    ASSERT_EQ(chmod(folder_.Path("root-cookie").c_str(), 0600), 0);
    Vorn::Testing::FirstPacketListener server(folder_.Path("native"));
    const auto user = UserWith({"PULSE_SERVER=unix:" + folder_.Path("native"),
                                "PULSE_COOKIE=" + folder_.Path("root-cookie")});

    // The listener never answers: the connection is refused in the end.
    EXPECT_FALSE(Vorn::Audio::SinkVolume::Open(user, std::chrono::seconds(2)));
    const std::string received = server.Received();
    EXPECT_FALSE(received.empty()) << "the client library sent nothing";
    EXPECT_EQ(received.find(std::string(16, 'S')), std::string::npos);
}

TEST_F(PulseCookieTest, ACookieThatIsAFifoHoldsNothingUp) {
    ASSERT_EQ(mkfifo(folder_.Path("fifo").c_str(), 0666), 0);
    const auto user =
        UserWith({"PULSE_SERVER=" + rig_.Address(), "PULSE_COOKIE=" + folder_.Path("fifo")});
    std::unique_ptr<Vorn::Audio::SinkVolume> volume;
    // The helper, which runs as the user, may wait on the user's FIFO; this program does not wait
    // for the helper beyond its bound, and ends it.
    EXPECT_TRUE(Vorn::Testing::EndsWithoutAWriter(
        [&] { volume = Vorn::Audio::SinkVolume::Open(user, std::chrono::seconds(2)); },
        {folder_.Path("fifo")}));
    // The server is root's, in a folder only root may enter: the user's connection is refused.
    EXPECT_FALSE(volume);
}

// A socket that only root may reach, named by the session's user, gets no connection as root:
// the volume control connects as the user, in the user's helper.
TEST(UsersSoundServerTest, NoSocketOnlyRootMayReachGetsAConnectionForTheUser) {
    Vorn::Testing::ExpectNoRootOnlySocketReached([](const Vorn::Processes::SessionUser& user) {
        EXPECT_FALSE(Vorn::Audio::SinkVolume::Open(user, std::chrono::seconds(2)));
        EndSharedHelper();
    });
}

// The user's own sound server, which runs as the user, lets the volume control in as the user,
// with the user's cookie, and has its volume set; the library tries a list of servers in turn.
TEST(UsersSoundServerTest, TheUsersOwnServerHasItsVolumeSet) {
    std::string whyNot;
    const auto account = Vorn::Testing::ThrowawayAccount::Create(whyNot);
    if (!account) {
        GTEST_SKIP() << whyNot;
    }
    Vorn::Testing::PulseAudioRig rig(account->Uid(), account->Gid());
    if (!rig.Running()) {
        GTEST_SKIP() << "no private sound server: " << rig.Problem();
    }
    Vorn::Testing::LogCapture log;
    const auto user = Vorn::Processes::DescribeUser(
        account->Uid(), {"PULSE_SERVER= " + rig.Address() + " unix:/nonexistent/other",
                         "PULSE_COOKIE=" + rig.Cookie()});
    ASSERT_TRUE(user);
    auto volume = Vorn::Audio::SinkVolume::Open(*user);
    ASSERT_TRUE(volume) << [&] {
        std::string text;
        for (const std::string& record : log.Records()) {
            text += record + "\n";
        }
        return text;
    }();
    ASSERT_TRUE(volume->SetVolume(0.25));
    const auto read = volume->GetVolume();
    ASSERT_TRUE(read);
    EXPECT_NEAR(*read, 0.25, 1.0 / 65536);
    volume.reset();
    EndSharedHelper();
}

// The service as the run script starts it: its environment is the session's, whose cookies are
// laid as traps; the client library, in the user's helper, reads them as the user, and this
// program waits for none of them.
TEST(SessionCookieTest, NoCookieOfTheSessionIsReadChangedMadeOrWaitedOnAsRoot) {
    Vorn::Testing::ExpectEveryCookieTrapHolds([](const Vorn::Processes::SessionUser& user) {
        // The trap's server never answers: no volume control.
        Vorn::Audio::SinkVolume::Open(user, std::chrono::seconds(2));
        // Ended as the program's stop ends it, with the thread that watches its user.
        Vorn::Audio::SoundHelper::StopShared();
    });
}

}  // namespace
