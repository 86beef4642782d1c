// The voice assistant end to end in the real VellixService: a QX2 pen from the pen simulator
// speaks, the fake speech service on a private broker recognises a page-down intent and
// synthesises the reply, the key reaches a private X display, the reply plays on a private sound
// server's null output and the dialogue is recorded at the HTTPS rig.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include "desktop_rig/rig_process.h"
#include "desktop_rig/x_clients.h"
#include "desktop_rig/x_input.h"
#include "pen_simulator/pen_simulator.h"
#include "service_rig.h"
#include "service_test_support.h"
#include "voice_test_support.h"
#include "vorn/audio_rig/pulse_audio_rig.h"
#include "vorn/process/process_finder.h"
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

// Last: Xlib's macros (None, Status, ...) clash with names in the headers above.
#include <X11/Xlib.h>

namespace vellix {
namespace testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using pen_simulator::Dongle;
using Vorn::Testing::Eventually;
using Vorn::Testing::WebsocketClient;

// The real user id of a running process; -1 when it cannot be read.
long RealUidOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Uid:", 0) == 0) {
            return std::stol(line.substr(4));
        }
    }
    return -1;
}

// The PNG files below a folder.
std::vector<fs::path> PngsBelow(const std::string& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().extension() == ".png") {
            found.push_back(entry.path());
        }
    }
    return found;
}

std::string Message(int status, const std::string& text) {
    return json{{"message", text}, {"status", status}}.dump();
}

class ServiceVoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display_.Running()) {
            GTEST_SKIP() << "no private X server: " << display_.Problem();
        }
        simulator_ = std::make_unique<pen_simulator::PenSimulator>(rig_.Folder());
        UsePenSimulator(rig_, *simulator_);
        std::string whyNot;
        user_ = Vorn::Testing::ThrowawayAccount::Create(whyNot, home_.Root());
        if (!user_) {
            GTEST_SKIP() << "the session's user is an account of its own: " << whyNot;
        }
        // The user's own sound server, which lets the service in as the user, with its cookie.
        sound_ = std::make_unique<Vorn::Testing::PulseAudioRig>(user_->Uid(), user_->Gid());
        if (!sound_->Running()) {
            GTEST_SKIP() << "no private sound server: " << sound_->Problem();
        }
        MakeUsersLaunchers();
        rig_.SetEnvironment("VORN_DESKTOP_DISPLAY", display_.Display());
        // The session's user, in whose desktop the service runs; its sound server is the rig's.
        rig_.SetEnvironment("VORN_SESSION_UID", std::to_string(user_->Uid()));
        rig_.SetEnvironment("PULSE_SERVER", sound_->Address());
        rig_.SetEnvironment("PULSE_COOKIE", SessionCookie());
        UseSpeechRigs(rig_, broker_, https_);
        ASSERT_TRUE(rig_.Start());
        ASSERT_TRUE(client_.Connect(rig_.Port(), "/VellixService"));
    }
    void TearDown() override {
        client_.Close();
        rig_.Stop();
    }
    // The cookie file the user's session names for its sound server.
    virtual std::string SessionCookie() { return sound_->Cookie(); }

    // The user's own launchers, in the user's home folder: one for a program that writes down
    // what it was started with.
    void MakeUsersLaunchers() {
        const std::string applications = home_.Path(".local/share/applications");
        fs::create_directories(applications);
        const std::string recorder = home_.Path("recorder");
        Vorn::Testing::WriteRecordingProgram(recorder, DesktopRig::RigProgram("vorn_record_args"),
                                             Record());
        fs::permissions(recorder, fs::perms::owner_exec, fs::perm_options::add);
        std::ofstream(applications + "/recorder.desktop")
            << "[Desktop Entry]\nType=Application\nName=录音机\nExec=" << recorder << "\n";
        for (const auto& entry : fs::recursive_directory_iterator(home_.Root())) {
            ASSERT_EQ(lchown(entry.path().c_str(), user_->Uid(), user_->Gid()), 0);
        }
        ASSERT_EQ(chown(home_.Root().c_str(), user_->Uid(), user_->Gid()), 0);
    }
    std::string Record() const { return home_.Path("record"); }
    void ConnectQX2() {
        pen_simulator::PenProfile profile;
        profile.model = pen_simulator::PenModel::QX2;
        simulator_->AttachPen(Dongle::External, profile);
        simulator_->Present(Dongle::External);
        ASSERT_TRUE(pushes_.Await("/connectState", R"({"from":0,"state":"connect"})"));
    }
    // A short utterance; audio that reaches the engine within a second of its start is dropped
    // by design, the end marker always gets in.
    void Speak() {
        for (const auto& frame : Vorn::Testing::MakeMsbcFrames(8)) {
            simulator_->SendVoice(Dongle::External, frame);
        }
        simulator_->SendVoiceEnd(Dongle::External);
    }
    void ExpectTheLogsAreRootsAlone() const {
        EXPECT_EQ(fs::status(rig_.LogFolder()).permissions(), fs::perms::owner_all);
        for (const auto& file : fs::directory_iterator(rig_.LogFolder())) {
            EXPECT_EQ(file.status().permissions(), fs::perms::owner_read | fs::perms::owner_write)
                << file.path();
        }
    }
    // The dialogue record the service posted, once it has; null when it did not.
    json DialogueRecord() {
        json record;
        EXPECT_TRUE(Eventually([&] {
            for (const auto& request : https_.Requests()) {
                if (request.path == kFeedbackPath) {
                    EXPECT_EQ(request.method, "POST");
                    EXPECT_EQ(request.headers.at("Content-Type"), "application/json");
                    record = json::parse(Vorn::Testing::SentBody(request));
                    return true;
                }
            }
            return false;
        })) << "no dialogue record was posted";
        return record;
    }
    std::vector<json> Sent(int messageType) const {
        std::vector<json> sent;
        for (const auto& message : service_.Messages()) {
            const auto text = json::parse(message.text);
            if (text["messageType"] == messageType) {
                sent.push_back(text);
            }
        }
        return sent;
    }

    Vorn::Testing::TempFolder home_;
    std::unique_ptr<Vorn::Testing::ThrowawayAccount> user_;
    DesktopRig::XvfbServer display_;
    std::unique_ptr<Vorn::Testing::PulseAudioRig> sound_;
    Vorn::Testing::MosquittoBroker broker_;
    Vorn::Testing::FakeSpeechService service_{broker_.Port()};
    Vorn::Testing::UpdateServerRig https_;
    ServiceRig rig_;
    std::unique_ptr<pen_simulator::PenSimulator> simulator_;
    WebsocketClient client_;
    PushReader pushes_{client_};
};

TEST_F(ServiceVoiceTest, ARecognisedIntentTurnsThePageSpeaksTheReplyAndRecordsTheDialogue) {
    const auto pcm = Vorn::Testing::MakePcmTone(16000);
    service_.SetResponder(Vorn::Testing::AnswerUtterances(
        R"({"asr":"下一页","nlp":{"skillId":"1","skillName":"page","intent":"page_down",)"
        R"("slots":[]}})",
        pcm));
    DesktopRig::RigProcess presentation({DesktopRig::RigProgram("vorn_x_recorder")},
                                        {"DISPLAY=" + display_.Display()});
    ASSERT_FALSE(presentation.TakeLine("focus ").empty());
    ConnectQX2();
    Speak();

    // The overlay follows the dialogue, and closes once the reply has been on show.
    ASSERT_TRUE(pushes_.Next("/voice/quit", std::chrono::seconds(30)));
    const auto shown = pushes_.Seen("/voice/message");
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], Message(0, ""));
    EXPECT_EQ(shown[1], Message(1, "下一页"));
    const std::string reply = json::parse(shown[2])["message"];
    EXPECT_EQ(shown[2], Message(2, reply));
    EXPECT_EQ(kAgreements.count(reply), 1u) << reply;

    EXPECT_EQ(presentation.TakeLine("key "), "key down Next");
    EXPECT_EQ(presentation.TakeLine("key "), "key up Next");

    // The reply was sent for synthesis under the utterance's request id, and its audio plays.
    const auto synthesis = Sent(3);
    ASSERT_EQ(synthesis.size(), 1u);
    EXPECT_EQ(synthesis[0]["data"], (json{{"id", 321}, {"text", reply}}));
    EXPECT_TRUE(Eventually([&] { return sound_->PlaybackStreams() == 1; }));

    const json record = DialogueRecord();
    const auto recognition = Sent(1);
    ASSERT_GE(recognition.size(), 2u);
    const std::string dialogue = recognition.front()["data"]["curDialogueUid"];
    EXPECT_TRUE(std::regex_match(dialogue, std::regex("[0-9a-f]{32}")));
    EXPECT_EQ(record, (json{{"asr", "下一页"},
                            {"deviceId", "00:00:00:00"},
                            {"dialogueUid", dialogue},
                            {"reply", reply},
                            {"voiceDuration", 0},
                            {"voiceType", 1}}));

    // What the teacher said is in the service's log, which is root's alone.
    EXPECT_EQ(CountInLogs(rig_.LogFolder(), "Speech asr result ： 下一页"), 1);
    ExpectTheLogsAreRootsAlone();
}

// A program the service starts inherits none of its descriptors, whoever opened them: it is
// started once its HTTP listener, a WebSocket client, the broker's link, the sound server and the
// X display are all in use, their libraries' own descriptors included.
TEST_F(ServiceVoiceTest, AProgramItStartsHoldsTheStandardDescriptorsOnly) {
    service_.SetResponder(Vorn::Testing::AnswerUtterances(
        R"({"asr":"下一页","nlp":{"skillId":"1","skillName":"page","intent":"page_down",)"
        R"("slots":[]}})",
        Vorn::Testing::MakePcmTone(16000)));
    ConnectQX2();
    Speak();
    ASSERT_TRUE(pushes_.Next("/voice/quit", std::chrono::seconds(30)));
    ASSERT_TRUE(Eventually([&] { return sound_->PlaybackStreams() == 1; }));

    service_.SetResponder(Vorn::Testing::AnswerUtterances(
        R"({"asr":"打开录音机","nlp":{"skillId":"6","skillName":"open","intent":"open_program",)"
        R"("slots":[{"value":["录音机"]}]}})",
        Vorn::Testing::MakePcmTone(16000)));
    Speak();
    ASSERT_TRUE(Eventually([&] { return fs::exists(Record()); }));
    EXPECT_NE(Vorn::Testing::ReadText(Record()).find("fds=0,1,2\n"), std::string::npos)
        << Vorn::Testing::ReadText(Record()) << "the service's inheritable descriptors: "
        << ::testing::PrintToString(InheritableDescriptorsOf(rig_.Pid()));
}

// The service does its work on the desktop through the desktop helper of the desktop's user: after
// a QX1 press's slide-show keys, the laser's hot key and a screenshot asked by voice, the service's
// process maps no X client library (nor libpng), and every client of the X server but the test's
// own belongs to a process of the desktop's user.
TEST_F(ServiceVoiceTest, TheServiceMapsNoXLibraryAndTheDisplaysClientsAreTheUsers) {
    DesktopRig::RigProcess presentation({DesktopRig::RigProgram("vorn_x_recorder")},
                                        {"DISPLAY=" + display_.Display()});
    ASSERT_FALSE(presentation.TakeLine("focus ").empty());
    pen_simulator::PenProfile qx1;
    qx1.model = pen_simulator::PenModel::QX1;
    simulator_->AttachPen(Dongle::External, qx1);
    simulator_->Present(Dongle::External);
    ASSERT_TRUE(pushes_.Await("/connectState", R"({"from":1,"state":"connect"})"));
    simulator_->SendButton(Dongle::External, false);
    EXPECT_EQ(presentation.TakeLine("key "), "key down Shift_L");

    bool laserOn = false;
    for (int attempt = 0; attempt < 30 && !laserOn; ++attempt) {  // grabbed while it starts
        DesktopRig::PressChord(display_.Display(), {"Control_L", "Alt_L", "Shift_L", "3"});
        laserOn = pushes_.Await("/functionKey/state", R"({"index":0,"state":true})",
                                std::chrono::seconds(1));
    }
    EXPECT_TRUE(laserOn);

    simulator_->Remove(Dongle::External);
    ASSERT_TRUE(pushes_.Await("/connectState", R"({"from":1,"state":"disconnect"})"));
    service_.SetResponder(Vorn::Testing::AnswerUtterances(
        R"({"asr":"截屏","nlp":{"skillId":"12","skillName":"screen","intent":"screen_shot",)"
        R"("slots":[]}})",
        {}));
    ConnectQX2();
    Speak();
    ASSERT_TRUE(Eventually([&] { return PngsBelow(home_.Root()).size() == 1; }))
        << "no screenshot in the user's folders";
    EXPECT_EQ(fs::status(PngsBelow(home_.Root()).front()).type(), fs::file_type::regular);

    const std::string maps =
        Vorn::Testing::ReadText("/proc/" + std::to_string(rig_.Pid()) + "/maps");
    for (const char* library :
         {"libX11.", "libX11-xcb", "libxcb", "libXtst", "libXfixes", "libXcursor", "libXi.",
          "libXRes", "libXext", "libXau", "libXdmcp", "libXrender", "libpng"}) {
        EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped";
    }
    Display* display = XOpenDisplay(display_.Display().c_str());
    ASSERT_NE(display, nullptr);
    const auto clients = DesktopRig::XClients(display);
    XCloseDisplay(display);
    ASSERT_FALSE(clients.empty()) << "the server lists no clients";
    int users = 0;
    for (const DesktopRig::XClient& client : clients) {
        // Client 0 is the server's own resources; the test and its program are the test's own.
        if (client.base == 0 || client.pid == getpid() || client.pid == presentation.Pid()) {
            continue;
        }
        EXPECT_EQ(RealUidOf(client.pid), static_cast<long>(user_->Uid()))
            << "client " << std::hex << client.base << std::dec << " of process " << client.pid
            << " (" << Vorn::Testing::ReadText("/proc/" + std::to_string(client.pid) + "/comm")
            << ")";
        ++users;
    }
    EXPECT_GT(users, 0) << "no client of the desktop's user: the helper did nothing";
}

// A pen that goes while its dialogue is on show closes the overlay, and nothing more is pushed
// for it; a QX1 pen never starts a capture.
TEST_F(ServiceVoiceTest, APenThatGoesClosesTheOverlay) {
    service_.SetResponder(Vorn::Testing::AnswerUtterances(R"({"asr":"你好"})", {}));
    ConnectQX2();
    Speak();
    ASSERT_TRUE(pushes_.Await("/voice/message", Message(1, "你好")));
    simulator_->Remove(Dongle::External);
    // The two pushes of the pen going may come in either order.
    ASSERT_TRUE(pushes_.Await("/connectState", R"({"from":0,"state":"disconnect"})"));
    if (pushes_.Seen("/voice/quit").empty()) {
        ASSERT_TRUE(pushes_.Next("/voice/quit"));
    }

    pen_simulator::PenProfile profile;
    profile.model = pen_simulator::PenModel::QX1;
    simulator_->AttachPen(Dongle::External, profile);
    simulator_->Present(Dongle::External);
    ASSERT_TRUE(pushes_.Await("/connectState", R"({"from":1,"state":"connect"})"));
    const auto before = Sent(1).size();
    Speak();
    simulator_->SendBattery(Dongle::External, 42);
    ASSERT_TRUE(pushes_.Await("/battery", R"({"percentage":42})"));
    EXPECT_EQ(Sent(1).size(), before);
    EXPECT_EQ(pushes_.Seen("/voice/quit").size(), 1u);
}

// A speech service that answers with a result nested 200,000 arrays deep gets the failure text for
// a malformed result; the service lives on and answers the next utterance as usual.
TEST_F(ServiceVoiceTest, AResultNestedFarTooDeepIsRefusedAndTheServiceGoesOn) {
    constexpr std::size_t kDepth = 200000;
    service_.SetResponder(Vorn::Testing::AnswerUtteranceEndsWith(
        R"({"messageType":1,"data":)" + std::string(kDepth, '[') + std::string(kDepth, ']') + "}"));
    ConnectQX2();
    Speak();
    ASSERT_TRUE(
        pushes_.Await("/voice/message", Message(3, "识别结果异常"), std::chrono::seconds(30)));

    service_.SetResponder(Vorn::Testing::AnswerUtterances(R"({"asr":"你好"})", {}));
    Speak();
    EXPECT_TRUE(pushes_.Await("/voice/message", Message(1, "你好"), std::chrono::seconds(30)));
    EXPECT_EQ(rig_.Stop(), 0);
}

// The user stops its own sound server (SIGSTOP) while a long reply plays on it: the service's
// stop ends it as usual, exit code 0 within its stop limit, the frozen server holding up nothing
// of it, and the user's sound helper, where the reply plays, is ended with it.
TEST_F(ServiceVoiceTest, AFrozenSoundServerHoldsUpNothingOfTheStop) {
    service_.SetResponder(Vorn::Testing::AnswerUtterances(
        R"({"asr":"下一页","nlp":{"skillId":"1","skillName":"page","intent":"page_down",)"
        R"("slots":[]}})",
        Vorn::Testing::MakePcmTone(16000 * 20)));
    ConnectQX2();
    Speak();
    ASSERT_TRUE(Eventually([&] { return sound_->PlaybackStreams() == 1; }));
    const std::string helper =
        fs::read_symlink("/proc/" + std::to_string(rig_.Pid()) + "/exe").parent_path() /
        "vorn_sound_helper";
    ASSERT_EQ(Vorn::Processes::FindByExecutableAs(helper, user_->Uid()).size(), 1u);
    // The reply plays in the helper: the service maps no sound library of its own.
    const std::string maps =
        Vorn::Testing::ReadText("/proc/" + std::to_string(rig_.Pid()) + "/maps");
    for (const char* library : {"libpulse", "librtaudio"}) {
        EXPECT_EQ(maps.find(library), std::string::npos) << library;
    }
    ASSERT_EQ(kill(sound_->Pid(), SIGSTOP), 0);
    EXPECT_EQ(rig_.Stop(), 0);
    kill(sound_->Pid(), SIGCONT);
    EXPECT_TRUE(Eventually(
        [&] { return Vorn::Processes::FindByExecutableAs(helper, user_->Uid()).empty(); }));
}

// A session that names a FIFO of the user's own as its sound server's cookie.
class ServiceVoiceFifoCookieTest : public ServiceVoiceTest {
protected:
    std::string SessionCookie() override {
        const std::string fifo = home_.Path("cookie");
        if (mkfifo(fifo.c_str(), 0600) != 0 ||
            lchown(fifo.c_str(), user_->Uid(), user_->Gid()) != 0) {
            ADD_FAILURE() << "no FIFO of the user's";
        }
        return fifo;
    }
    std::string HelperProgram() const {
        return fs::read_symlink("/proc/" + std::to_string(rig_.Pid()) + "/exe").parent_path() /
               "vorn_sound_helper";
    }
    // Whether a sound helper of the user's waits on the FIFO: has it open, or is opening it.
    bool HelperWaitsOnTheCookie() const {
        for (const pid_t pid : Vorn::Processes::FindByExecutableAs(HelperProgram(), user_->Uid())) {
            const std::string process = "/proc/" + std::to_string(pid);
            if (Vorn::Testing::ReadText(process + "/wchan").find("fifo_open") !=
                std::string::npos) {
                return true;
            }
            std::error_code ignored;
            for (const auto& fd : fs::directory_iterator(process + "/fd", ignored)) {
                if (fs::read_symlink(fd.path(), ignored) == home_.Path("cookie")) {
                    return true;
                }
            }
        }
        return false;
    }
};

// A volume request ("音量大一点") leaves the user's sound helper waiting on the FIFO the user named
// as the cookie: the service's stop is not held by it. SIGTERM ends the service with status 0,
// well within its stop limit (8 s, after which it would end with 71), and the helper with it.
TEST_F(ServiceVoiceFifoCookieTest, AVolumeRequestWaitingOnTheUsersFifoHoldsUpNothingOfTheStop) {
    service_.SetResponder(Vorn::Testing::AnswerUtterances(
        R"({"asr":"音量大一点","nlp":{"skillId":"2","skillName":"volume","intent":"volumeup",)"
        R"("slots":[]}})",
        Vorn::Testing::MakePcmTone(16000)));
    ConnectQX2();
    Speak();
    ASSERT_TRUE(Eventually([&] { return HelperWaitsOnTheCookie(); }))
        << "the volume request did not reach the user's sound helper";
    const std::string helper = HelperProgram();
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(rig_.Stop(), 0);
    const auto stopped = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - asked);
    // A generous bound: the stop waits for nothing of the user's.
    EXPECT_LT(stopped.count(), 5000) << "ms: the stop was held";
    EXPECT_TRUE(Eventually(
        [&] { return Vorn::Processes::FindByExecutableAs(helper, user_->Uid()).empty(); }));
}

}  // namespace
}  // namespace testing
}  // namespace vellix
