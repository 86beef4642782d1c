// The voice skills act for the desktop's user when only logind names that user: seat0's active
// x11 session of an account of the test's own, and no VORN_SESSION_UID anywhere. The session's
// environment (its display, its launchers' folders, its runtime folder and its own sound server)
// is held by its leader, a process of the account, or, where the leader is root's as a display
// manager's session worker is, by the account's process the leader started. The programs the
// skills start run as that user with the session's launchers, and the volume they change is that
// of the user's own sound server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop_rig/rig_process.h"
#include "pen_simulator/pen_simulator.h"
#include "service_rig.h"
#include "service_test_support.h"
#include "session_leader.h"
#include "voice_test_support.h"
#include "vorn/audio_rig/pulse_audio_rig.h"
#include "vorn/logind_rig/logind_mock_rig.h"
#include "vorn/speech_service/fake_speech_service.h"
#include "vorn/speech_service/mosquitto_broker.h"
#include "vorn/speech_service/msbc_frames.h"
#include "vorn/speech_service/speech_answers.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/recording_program.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"
#include "vorn/test_support/throwaway_account.h"
#include "vorn/testing/local_client.h"
#include "vorn/update_server/update_server_rig.h"

namespace vellix {
namespace testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using pen_simulator::Dongle;
using Vorn::Testing::Eventually;
using Vorn::Testing::WebsocketClient;

// A recognition result of the speech service: what was heard and the intent it stands for.
std::string Recognised(const std::string& heard, const std::string& intent,
                       const std::string& slots) {
    return json{
        {"asr", heard},
        {"nlp",
         {{"skillId", "1"}, {"skillName", "s"}, {"intent", intent}, {"slots", json::parse(slots)}}}}
        .dump();
}

// Which process logind names as the session's leader.
enum class Leader {
    Account,  // the account's process that holds the session's environment
    Root,     // a process of root's that started it, as a display manager's session worker
};

class ServiceVoiceLogindTest : public ::testing::TestWithParam<Leader> {
protected:
    void SetUp() override {
        if (!display_.Running()) {
            GTEST_SKIP() << "no private X server: " << display_.Problem();
        }
        std::string whyNot;
        user_ = Vorn::Testing::ThrowawayAccount::Create(whyNot, home_.Root());
        if (!user_) {
            GTEST_SKIP() << "the session's user is an account of its own: " << whyNot;
        }
        // The user's own sound server, started before the session's processes as a user's
        // service manager starts it; its environment is not the session's.
        sound_ = std::make_unique<Vorn::Testing::PulseAudioRig>(user_->Uid(), user_->Gid());
        if (!sound_->Running()) {
            GTEST_SKIP() << "no private sound server: " << sound_->Problem();
        }
        ASSERT_TRUE(logind_.Running()) << logind_.Problem();
        ASSERT_NO_FATAL_FAILURE(MakeSessionFolders());
        ASSERT_NO_FATAL_FAILURE(StartSession());
        ASSERT_NO_FATAL_FAILURE(StartService());
    }
    void TearDown() override {
        client_.Close();
        rig_.Stop();
    }

    // The session's launchers, in a data folder of the session's own (XDG_DATA_DIRS), one of them
    // a calculator that writes down how it was started; and the session's runtime folder. All of
    // it is the user's.
    void MakeSessionFolders() {
        const std::string applications = home_.Path("share/applications");
        fs::create_directories(applications);
        fs::create_directories(RuntimeFolder());
        fs::permissions(RuntimeFolder(), fs::perms::owner_all);
        const std::string calculator = home_.Path("calculator");
        Vorn::Testing::WriteRecordingProgram(calculator, DesktopRig::RigProgram("vorn_record_args"),
                                             CalculatorRecord());
        fs::permissions(calculator, fs::perms::owner_exec, fs::perm_options::add);
        std::ofstream(applications + "/calculator.desktop")
            << "[Desktop Entry]\nType=Application\nName=计算器\nExec=" << calculator
            << "\nCategories=Utility;Calculator;\n";
        for (const auto& entry : fs::recursive_directory_iterator(home_.Root())) {
            ASSERT_EQ(lchown(entry.path().c_str(), user_->Uid(), user_->Gid()), 0);
        }
        ASSERT_EQ(chown(home_.Root().c_str(), user_->Uid(), user_->Gid()), 0);
    }
    // The variables of the session, as its processes have them.
    std::vector<std::string> SessionVariables() const {
        return {"DISPLAY=" + display_.Display(),
                "XDG_DATA_DIRS=" + home_.Path("share") + ":/usr/local/share:/usr/share",
                "XDG_RUNTIME_DIR=" + RuntimeFolder(), "PULSE_SERVER=" + sound_->Address()};
    }
    // seat0's active x11 session of the account, as logind tells it.
    void StartSession() {
        std::uint32_t leader = 0;
        if (GetParam() == Leader::Account) {
            accountsLeader_.emplace(*user_, SessionVariables());
            leader = accountsLeader_->Pid();
        } else {
            rootLeader_.emplace(*user_, SessionVariables());
            ASSERT_GT(rootLeader_->Started(), 0);
            leader = rootLeader_->Pid();
        }
        ASSERT_TRUE(logind_.AddSession({"2", "seat0", user_->Uid(), "x11", leader}))
            << logind_.Problem();
    }
    // The service, which knows the desktop's user from logind alone.
    void StartService() {
        simulator_ = std::make_unique<pen_simulator::PenSimulator>(rig_.Folder());
        UsePenSimulator(rig_, *simulator_);
        rig_.SetEnvironment("DBUS_SYSTEM_BUS_ADDRESS", std::getenv("DBUS_SYSTEM_BUS_ADDRESS"));
        UseSpeechRigs(rig_, broker_, https_);
        ASSERT_TRUE(rig_.Start());
        ASSERT_TRUE(client_.Connect(rig_.Port(), "/VellixService"));
        pen_simulator::PenProfile profile;
        profile.model = pen_simulator::PenModel::QX2;
        simulator_->AttachPen(Dongle::External, profile);
        simulator_->Present(Dongle::External);
        ASSERT_TRUE(pushes_.Await("/connectState", R"({"from":0,"state":"connect"})"));
    }
    std::string RuntimeFolder() const { return home_.Path("runtime"); }
    std::string CalculatorRecord() const { return home_.Path("calculator-record"); }

    // Says what the speech service recognises as `result`; the reply shown for it (status 2), or
    // the failure shown (status 3), once the overlay has closed; empty when neither came in time.
    std::string Say(const std::string& result) {
        service_.SetResponder(
            Vorn::Testing::AnswerUtterances(result, Vorn::Testing::MakePcmTone(1600)));
        for (const auto& frame : Vorn::Testing::MakeMsbcFrames(8)) {
            simulator_->SendVoice(Dongle::External, frame);
        }
        simulator_->SendVoiceEnd(Dongle::External);
        std::string reply;
        while (const auto shown = pushes_.Next("/voice/message", std::chrono::seconds(30))) {
            const json message = json::parse(*shown);
            if (message["status"] == 2 || message["status"] == 3) {
                reply = message["message"];
                break;
            }
        }
        pushes_.Next("/voice/quit", std::chrono::seconds(30));
        return reply;
    }

    Vorn::Testing::TempFolder home_;
    std::unique_ptr<Vorn::Testing::ThrowawayAccount> user_;
    DesktopRig::XvfbServer display_;
    std::unique_ptr<Vorn::Testing::PulseAudioRig> sound_;
    Vorn::Testing::LogindMockRig logind_;
    std::optional<SessionLeader> accountsLeader_;
    std::optional<RootSessionLeader> rootLeader_;
    Vorn::Testing::MosquittoBroker broker_;
    Vorn::Testing::FakeSpeechService service_{broker_.Port()};
    Vorn::Testing::UpdateServerRig https_;
    ServiceRig rig_;
    std::unique_ptr<pen_simulator::PenSimulator> simulator_;
    WebsocketClient client_;
    PushReader pushes_{client_};
};

// "Open the calculator" starts the session's calculator launcher as the session's user, with the
// session's variables; "louder" raises the volume of the user's own sound server by a step.
TEST_P(ServiceVoiceLogindTest, TheSkillsStartTheSessionsProgramAndTurnItsVolumeUp) {
    ASSERT_TRUE(sound_->SetOutputVolume(50));

    const std::string opened =
        Say(Recognised("打开计算器", "open_program", R"([{"value":["计算器"]}])"));
    EXPECT_EQ(kAgreements.count(opened), 1u) << opened;
    EXPECT_TRUE(Eventually([&] { return fs::exists(CalculatorRecord()); }));
    const std::string record =
        fs::exists(CalculatorRecord()) ? Vorn::Testing::ReadText(CalculatorRecord()) : "";
    EXPECT_NE(record.find("uid=" + std::to_string(user_->Uid()) + "\n"), std::string::npos)
        << record;
    for (const std::string& variable : SessionVariables()) {
        EXPECT_NE(record.find("env " + variable + "\n"), std::string::npos) << record;
    }

    const std::string louder = Say(Recognised("音量大一点", "volumeup", "[]"));
    EXPECT_EQ(kAgreements.count(louder), 1u) << louder;
    EXPECT_TRUE(Eventually([&] { return sound_->OutputVolume() == 60; }))
        << "the volume is " << sound_->OutputVolume().value_or(-1) << "%";
}

INSTANTIATE_TEST_SUITE_P(Leaders, ServiceVoiceLogindTest,
                         ::testing::Values(Leader::Account, Leader::Root),
                         [](const ::testing::TestParamInfo<Leader>& info) {
                             return info.param == Leader::Account ? "TheAccountsOwnProcess"
                                                                  : "RootsSessionWorker";
                         });

}  // namespace
}  // namespace testing
}  // namespace vellix
