// Spoken replies and the volume for desktop users that are accounts of their own, each with its
// own sound server: the sound libraries run in a helper of the user's own, never in this process,
// and a user's server that stops answering holds up nothing of the next user's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "libs/common/utils/session.h"
#include "libs/common/utils/volume.h"
#include "libs/voice/tts/tts_engine.h"
#include "libs/voice/tts/tts_player.h"
#include "vorn/audio_rig/first_packet_listener.h"
#include "vorn/audio_rig/pulse_audio_rig.h"
#include "vorn/process/process_finder.h"
#include "vorn/string/base64_encrypt.h"
#include "vorn/system/resident_library.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/throwaway_account.h"
#include "vorn/volume/sound_helper.h"

namespace libs::voice::tts {
namespace {

namespace fs = std::filesystem;
using Vorn::Testing::Eventually;

// Silence as PCM bytes.
std::string Silence(std::size_t samples) {
    return std::string(2 * samples, '\0');
}

nlohmann::json Piece(std::int32_t id, const std::string& pcm) {
    Vorn::Base64Encrypt encoder(pcm.data(), static_cast<int>(pcm.size()));
    return {{"id", id}, {"text", "好的"}, {"voice", encoder.GetString()}, {"finish", true}};
}

// A session user with a sound server of its own, which runs as the account.
struct DesktopUser {
    std::unique_ptr<Vorn::Testing::ThrowawayAccount> account;
    std::unique_ptr<Vorn::Testing::PulseAudioRig> sound;

    // Makes the account the desktop's user, whose environment names its server and cookie.
    void LogOn() const {
        const std::vector<std::string> environment = {"PULSE_SERVER=" + sound->Address(),
                                                      "PULSE_COOKIE=" + sound->Cookie()};
        common::utils::SetSessionUserLookup([uid = account->Uid(), environment] {
            return Vorn::Processes::DescribeUser(uid, environment);
        });
    }
};

std::string HelperProgram() {
    return Vorn::ResidentLibrary::BesideProgram(Vorn::Audio::kSoundHelperName);
}

// The sound helpers running as the account.
std::vector<pid_t> HelpersOf(uid_t uid) {
    return Vorn::Processes::FindByExecutableAs(HelperProgram(), uid);
}

// The ids of a thread or process, from the "Uid:" line of its status file: real, effective, saved
// and file-system.
std::vector<unsigned> UserIds(const fs::path& status) {
    std::ifstream file(status);
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("Uid:", 0) == 0) {
            std::istringstream fields(line.substr(4));
            std::vector<unsigned> ids;
            for (unsigned id = 0; fields >> id;) {
                ids.push_back(id);
            }
            return ids;
        }
    }
    return {};
}

class UsersSoundTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The helpers go before their accounts do.
        Vorn::Audio::SoundHelper::StopShared();
        for (const DesktopUser& user : users_) {
            EXPECT_TRUE(Eventually([&] { return HelpersOf(user.account->Uid()).empty(); }));
        }
        common::utils::SetSessionUserLookup({});
    }

    // A new desktop user; nothing (the test skipped) where no account or server can be made.
    const DesktopUser* AddUser() {
        std::string whyNot;
        DesktopUser user;
        user.account = Vorn::Testing::ThrowawayAccount::Create(whyNot);
        if (!user.account) {
            ADD_FAILURE() << whyNot;
            return nullptr;
        }
        user.sound = std::make_unique<Vorn::Testing::PulseAudioRig>(user.account->Uid(),
                                                                    user.account->Gid());
        if (!user.sound->Running()) {
            ADD_FAILURE() << user.sound->Problem();
            return nullptr;
        }
        users_.push_back(std::move(user));
        return &users_.back();
    }
    // A reply of `id` (a new dialogue), `samples` long, as the speech link plays it.
    std::optional<std::string> Reply(std::int32_t id, std::size_t samples) {
        engine_.Speak({id, "0123456789abcdef0123456789abcdef", 1}, TTSEngine::kIntentVoice, "a",
                      "b");
        return engine_.OnSynthesisResult(Piece(id, Silence(samples)));
    }

    std::deque<DesktopUser> users_;  // stays where it is as users are added
    TTSEngine engine_{[](const std::string&) { return true; }, "http://127.0.0.1:1/back"};
};

// The reply plays on the user's own server, which lets the user's helper in as the user; no
// thread of this process takes on the user's ids, so it stays dumpable (able to write a core,
// its /proc files root's), and the helper has the user's ids alone.
TEST_F(UsersSoundTest, AReplyPlaysThroughTheUsersOwnHelperAndLeavesThisProcessItsOwn) {
    if (getuid() != 0) {
        GTEST_SKIP() << "needs root, to make accounts";
    }
    const DesktopUser* user = AddUser();
    ASSERT_TRUE(user);
    user->LogOn();
    ASSERT_EQ(prctl(PR_SET_DUMPABLE, 1), 0);
    EXPECT_EQ(Reply(1, 80000), std::nullopt);
    EXPECT_TRUE(Eventually([&] { return user->sound->PlaybackStreams() == 1; }));
    EXPECT_EQ(prctl(PR_GET_DUMPABLE), 1);
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        const std::vector<unsigned> ids = UserIds(task.path() / "status");
        EXPECT_EQ(std::count(ids.begin(), ids.end(), user->account->Uid()), 0) << task.path();
    }
    const std::vector<pid_t> helpers = HelpersOf(user->account->Uid());
    ASSERT_EQ(helpers.size(), 1u);
    const unsigned uid = user->account->Uid();
    EXPECT_EQ(UserIds("/proc/" + std::to_string(helpers[0]) + "/status"),
              (std::vector<unsigned>{uid, uid, uid, uid}));
}

// A server the user names, played by a listener: the reply's connection and every piece sent on
// it carry the user's id, never root's.
TEST_F(UsersSoundTest, TheUsersServerIsToldTheUsersIdOnEveryMessageOfAReply) {
    if (getuid() != 0) {
        GTEST_SKIP() << "needs root, to make accounts";
    }
    std::string whyNot;
    DesktopUser user;
    user.account = Vorn::Testing::ThrowawayAccount::Create(whyNot);
    ASSERT_TRUE(user.account) << whyNot;
    Vorn::Testing::TempFolder folder;
    ASSERT_EQ(chmod(folder.Root().c_str(), 0755), 0);
    Vorn::Testing::FirstPacketListener server(folder.Path("native"));
    const std::string address = "unix:" + folder.Path("native");
    common::utils::SetSessionUserLookup([uid = user.account->Uid(), address] {
        return Vorn::Processes::DescribeUser(uid, {"PULSE_SERVER=" + address});
    });
    users_.push_back(std::move(user));
    // The listener never answers: nothing plays.
    EXPECT_NE(Reply(1, 800), std::nullopt);
    const uid_t uid = users_.back().account->Uid();
    EXPECT_EQ(server.ClientUid(), uid);
    const std::vector<uid_t> told = server.CredentialUids();
    EXPECT_FALSE(told.empty()) << "no credentials came with the client's messages";
    EXPECT_EQ(told, std::vector<uid_t>(told.size(), uid));
}

// The last user stops its own sound server (SIGSTOP) while a long reply plays on it, and the
// desktop passes to the next user: the next user's reply plays on the next user's server, its
// volume changes, the last user's helper is ended, and the stop of the sound work returns
// at once, whatever the frozen server does.
TEST_F(UsersSoundTest, TheLastUsersFrozenServerHoldsUpNothingOfTheNextUsers) {
    if (getuid() != 0) {
        GTEST_SKIP() << "needs root, to make accounts";
    }
    const DesktopUser* last = AddUser();
    const DesktopUser* next = AddUser();
    ASSERT_TRUE(last && next);
    last->LogOn();
    ASSERT_EQ(Reply(1, 160000), std::nullopt);
    ASSERT_TRUE(Eventually([&] { return last->sound->PlaybackStreams() == 1; }));
    // Declared before the guard below, so that they are waited for after it resumed the server.
    std::future<std::optional<std::string>> nextReply;
    std::future<bool> turnedUp;
    std::future<void> stopped;
    ASSERT_EQ(kill(last->sound->Pid(), SIGSTOP), 0);
    // Whatever becomes of the test, the last user's server goes on and can be stopped.
    const std::shared_ptr<void> thaw(nullptr,
                                     [pid = last->sound->Pid()](void*) { kill(pid, SIGCONT); });

    next->LogOn();
    // Safety nets for a test that would otherwise hang: a reply that waits for the frozen server
    // waits without end.
    nextReply = std::async(std::launch::async, [&] { return Reply(2, 16000); });
    ASSERT_EQ(nextReply.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(nextReply.get(), std::nullopt);
    EXPECT_TRUE(Eventually([&] { return next->sound->PlaybackStreams() == 1; }));
    turnedUp = std::async(std::launch::async, [] {
        const auto volume = common::utils::Volume::Create();
        return volume && volume->SetVolume(69) && volume->GetVolume() == 69;
    });
    ASSERT_EQ(turnedUp.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(turnedUp.get());
    EXPECT_TRUE(Eventually([&] { return HelpersOf(last->account->Uid()).empty(); }));

    stopped = std::async(std::launch::async, [] { Vorn::Audio::SoundHelper::StopShared(); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(Eventually([&] { return HelpersOf(next->account->Uid()).empty(); }));
}

}  // namespace
}  // namespace libs::voice::tts
