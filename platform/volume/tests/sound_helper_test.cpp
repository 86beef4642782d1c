#include "vorn/volume/sound_helper.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "vorn/audio_rig/first_packet_listener.h"
#include "vorn/audio_rig/pulse_audio_rig.h"
#include "vorn/process/process_finder.h"
#include "vorn/system/resident_library.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"
#include "vorn/test_support/throwaway_account.h"
#include "vorn/update_server/log_capture.h"
#include "vorn/volume/sink_volume.h"
#include "vorn/volume/sound_requests.h"

namespace {

namespace fs = std::filesystem;
using Vorn::Audio::SoundHelper;
using Vorn::Testing::Eventually;

Vorn::Processes::SessionUser Me(std::vector<std::string> environment = {}) {
    return *Vorn::Processes::DescribeUser(geteuid(), std::move(environment));
}

bool Gone(pid_t pid) {
    return !fs::exists("/proc/" + std::to_string(pid));
}

// The sound helper that runs as `uid`; 0 when none does.
pid_t HelperOf(uid_t uid) {
    const auto found = Vorn::Processes::FindByExecutableAs(
        Vorn::ResidentLibrary::BesideProgram(Vorn::Audio::kSoundHelperName), uid);
    return found.size() == 1 ? static_cast<pid_t>(found.front()) : 0;
}

// The ids of a process, from the "Uid:" or "Gid:" line of its status: real, effective, saved
// and file-system.
std::vector<unsigned> IdsOf(pid_t pid, const std::string& line) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string text; std::getline(status, text);) {
        if (text.rfind(line, 0) == 0) {
            std::istringstream fields(text.substr(line.size()));
            std::vector<unsigned> ids;
            for (unsigned id = 0; fields >> id;) {
                ids.push_back(id);
            }
            return ids;
        }
    }
    return {};
}

// A user that is an account of its own, with its own sound server.
class UsersHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        account_ = Vorn::Testing::ThrowawayAccount::Create(whyNot);
        if (!account_) {
            GTEST_SKIP() << whyNot;
        }
        sound_ = std::make_unique<Vorn::Testing::PulseAudioRig>(account_->Uid(), account_->Gid());
        if (!sound_->Running()) {
            GTEST_SKIP() << "no private sound server: " << sound_->Problem();
        }
    }
    Vorn::Processes::SessionUser User() const {
        return *Vorn::Processes::DescribeUser(
            account_->Uid(),
            {"PULSE_SERVER=" + sound_->Address(), "PULSE_COOKIE=" + sound_->Cookie()});
    }

    void TearDown() override {
        const pid_t pid = helper_.Stop();
        // The account goes only once its helper has.
        EXPECT_TRUE(pid == 0 || Eventually([&] { return Gone(pid); }));
    }

    std::unique_ptr<Vorn::Testing::ThrowawayAccount> account_;
    std::unique_ptr<Vorn::Testing::PulseAudioRig> sound_;
    SoundHelper helper_{{Vorn::ResidentLibrary::BesideProgram(Vorn::Audio::kSoundHelperName)}};
};

// The helper is the user's process through and through: every id the user's, so that the
// sound server is told the user's ids on every message, and nothing of root's runs the library.
TEST_F(UsersHelperTest, RunsWithNoIdButTheUsers) {
    auto volume = Vorn::Audio::SinkVolume::Open(helper_, User(), std::chrono::seconds(5));
    ASSERT_TRUE(volume);
    ASSERT_TRUE(volume->SetVolume(0.25));
    EXPECT_NEAR(volume->GetVolume().value_or(-1), 0.25, 1.0 / 65536);
    const pid_t pid = HelperOf(account_->Uid());
    ASSERT_NE(pid, 0);
    const unsigned uid = account_->Uid();
    const unsigned gid = account_->Gid();
    EXPECT_EQ(IdsOf(pid, "Uid:"), (std::vector<unsigned>{uid, uid, uid, uid}));
    EXPECT_EQ(IdsOf(pid, "Gid:"), (std::vector<unsigned>{gid, gid, gid, gid}));
}

// A server the user names, played by a listener: the helper's connection and every piece it
// sends carry the user's id, never root's.
TEST_F(UsersHelperTest, TheServerIsToldTheUsersIdOnEveryMessage) {
    Vorn::Testing::TempFolder folder;
    ASSERT_EQ(chmod(folder.Root().c_str(), 0755), 0);
    Vorn::Testing::FirstPacketListener server(folder.Path("native"));
    const auto user = Vorn::Processes::DescribeUser(account_->Uid(),
                                                    {"PULSE_SERVER=unix:" + folder.Path("native")});
    ASSERT_TRUE(user);
    // The listener never answers: no volume control.
    EXPECT_FALSE(Vorn::Audio::SinkVolume::Open(helper_, *user, std::chrono::seconds(2)));
    EXPECT_EQ(server.ClientUid(), account_->Uid());
    const std::vector<uid_t> told = server.CredentialUids();
    EXPECT_FALSE(told.empty()) << "no credentials came with the client's messages";
    EXPECT_EQ(told, std::vector<uid_t>(told.size(), account_->Uid()));
}

// The desktop's user changes: the last user's helper is ended, what it opened fails, and the next
// user's helper serves the next user's requests.
TEST_F(UsersHelperTest, AnotherUsersRequestEndsTheLastUsersHelper) {
    Vorn::Testing::PulseAudioRig own;
    ASSERT_TRUE(own.Running()) << own.Problem();
    auto last = Vorn::Audio::SinkVolume::Open(helper_, User(), std::chrono::seconds(5));
    ASSERT_TRUE(last);
    const pid_t lastHelper = HelperOf(account_->Uid());
    ASSERT_NE(lastHelper, 0);
    auto next = Vorn::Audio::SinkVolume::Open(helper_, Me({"PULSE_SERVER=" + own.Address()}),
                                              std::chrono::seconds(5));
    ASSERT_TRUE(next);
    EXPECT_TRUE(Eventually([&] { return Gone(lastHelper); }));
    EXPECT_EQ(last->GetVolume(), std::nullopt);
    EXPECT_FALSE(last->SetVolume(0.5));
    // What the next user opened lives in the helper that opened it: the last user's control
    // ended no helper of the next.
    EXPECT_TRUE(next->SetVolume(0.5));
}

// The desktop becomes another account's while the user's helper runs and nothing more is asked of
// it: the helper is ended all the same, and does not wait for the next user's first request.
TEST_F(UsersHelperTest, TheLastUsersHelperEndsWhenAnotherAccountHasTheDesktop) {
    std::atomic<uid_t> desktop{account_->Uid()};
    struct Lookup {
        explicit Lookup(std::atomic<uid_t>& desktop) {
            Vorn::Processes::SetSessionUserLookup(
                [&desktop] { return Vorn::Processes::DescribeUser(desktop.load(), {}); });
        }
        ~Lookup() { Vorn::Processes::SetSessionUserLookup({}); }
    } lookup(desktop);
    ASSERT_TRUE(Vorn::Audio::SinkVolume::Open(helper_, User(), std::chrono::seconds(5)));
    const pid_t pid = HelperOf(account_->Uid());
    ASSERT_NE(pid, 0);
    desktop = geteuid();
    EXPECT_TRUE(Eventually([&] { return Gone(pid); }));
}

// A helper the user stopped (SIGSTOP) answers nothing: a request waiting for it and Stop both
// return at once when the program stops, and the helper is ended.
TEST_F(UsersHelperTest, StopEndsAFrozenHelperAndTheRequestWaitingForIt) {
    ASSERT_TRUE(Vorn::Audio::SinkVolume::Open(helper_, User(), std::chrono::seconds(5)));
    const pid_t pid = HelperOf(account_->Uid());
    ASSERT_NE(pid, 0);
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    auto waiting = std::async(std::launch::async, [&] {
        return helper_.Ask(User(), Vorn::Audio::SoundMessage(Vorn::Audio::SoundRequest::Stop),
                           std::chrono::minutes(5));
    });
    ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    helper_.Stop();
    // A safety net far short of the request's own wait.
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    EXPECT_TRUE(Eventually([&] { return Gone(pid); }));
}

}  // namespace
