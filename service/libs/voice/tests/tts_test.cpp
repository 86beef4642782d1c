#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "libs/common/utils/session.h"
#include "libs/voice/connector.h"
#include "libs/voice/tts/tts_engine.h"
#include "libs/voice/tts/tts_player.h"
#include "tts/sound_output.h"
#include "vorn/application/log_hook.h"
#include "vorn/audio_rig/cookie_trap.h"
#include "vorn/audio_rig/pulse_audio_rig.h"
#include "vorn/audio_rig/root_only_sound_servers.h"
#include "vorn/audio_rig/sink_recorder.h"
#include "vorn/process/process_finder.h"
#include "vorn/string/base64_encrypt.h"
#include "vorn/string/text_conversion.h"
#include "vorn/system/resident_library.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/process_figures.h"
#include "vorn/test_support/silent_socket.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"
#include "vorn/update_server/log_capture.h"
#include "vorn/update_server/update_server_rig.h"
#include "vorn/user_helper/helper_fields.h"
#include "vorn/volume/sound_helper.h"

namespace libs::voice::tts {
namespace {

using nlohmann::json;
using Vorn::Testing::Eventually;

// `samples` samples of PCM, every byte `fill`: the service hands the audio on as it came.
std::string Pcm(std::size_t samples, char fill = '\x01') {
    return std::string(2 * samples, fill);
}

std::string Base64(const std::string& bytes) {
    Vorn::Base64Encrypt encoder(bytes.data(), static_cast<int>(bytes.size()));
    return encoder.GetString();
}

json Piece(json id, const std::string& pcm) {
    return {{"id", std::move(id)}, {"text", "好的"}, {"voice", Base64(pcm)}, {"finish", true}};
}

// The rig reports a body's bytes as Latin-1 characters; this gives the bytes back.
std::string BodyBytes(const Vorn::Testing::RigRequest& request) {
    std::string bytes;
    for (const wchar_t character : Vorn::Utf8ToWide(request.body)) {
        bytes.push_back(static_cast<char>(character));
    }
    return bytes;
}

speech::DialogueInfo Dialogue(std::int32_t requestId) {
    return {requestId, "0123456789abcdef0123456789abcdef", 3};
}

// Points the session user's sound server at `address` for the test's lifetime.
class SoundServerOfTest {
public:
    explicit SoundServerOfTest(const std::string& address) {
        const std::vector<std::string> environment = {"PULSE_SERVER=" + address};
        common::utils::SetSessionUserLookup(
            [environment] { return Vorn::Processes::DescribeUser(getuid(), environment); });
    }
    ~SoundServerOfTest() { common::utils::SetSessionUserLookup({}); }
};

std::string HelperProgram() {
    return Vorn::ResidentLibrary::BesideProgram(Vorn::Audio::kSoundHelperName);
}

// Ends `helper` and waits until its process is gone: a test's account goes only then.
void EndHelper(Vorn::Audio::SoundHelper& helper) {
    const pid_t pid = helper.Stop();
    EXPECT_TRUE(pid == 0 || Vorn::Testing::Eventually([&] {
                    return !std::filesystem::exists("/proc/" + std::to_string(pid));
                }));
}

using Vorn::Testing::SinkRecorder;

// A safety net for what the sound server's output plays: far past any reply's start.
constexpr std::chrono::seconds kHeardLimit{10};
// A reply longer than that: one still playing when the limit passes was not stopped.
constexpr std::size_t kLongReply = 20 * SinkRecorder::kSampleRate;
// An output that plays this long nothing but silence stopped playing.
constexpr std::chrono::milliseconds kSilence{500};

// The sound helper this process started (other test processes may run their own beside it); 0
// when there is not one.
pid_t OwnHelper() {
    const auto helpers = Vorn::Processes::FindByExecutable(HelperProgram());
    std::vector<pid_t> own;
    for (const pid_t pid : helpers) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The parent's id is the second field after the name, which ends at the last ')'.
        const std::size_t end = text.rfind(')');
        std::istringstream fields(end == std::string::npos ? "" : text.substr(end + 1));
        std::string state;
        pid_t parent = 0;
        if (fields >> state >> parent && parent == getpid()) {
            own.push_back(pid);
        }
    }
    return own.size() == 1 ? own.front() : 0;
}

// How long the threads of `pid` ran over the next half second, in milliseconds.
double BusyMilliseconds(pid_t pid) {
    const double before = Vorn::Testing::CpuMilliseconds(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return Vorn::Testing::CpuMilliseconds(pid) - before;
}
// A thread that asks for audio on and on runs nearly all of a half second; one at rest, none.
constexpr double kRestingBusy = 100;

// What is appended waits, in order, until the output takes it; a stop drops it.
TEST(TTSPlayer, KeepsAppendedPcmInOrderUntilTakenOrStopped) {
    TTSPlayer player(5);
    EXPECT_TRUE(player.IsFor(5));
    EXPECT_FALSE(player.IsFor(6));
    const std::string first = Pcm(1000, '\x01');
    const std::string second = Pcm(1000, '\x02');
    player.Append(first.data(), first.size());
    player.Append(second.data(), second.size());
    EXPECT_EQ(player.TakePending(), first + second);
    EXPECT_EQ(player.TakePending(), "");

    player.Append(first.data(), first.size());
    player.Stop();
    EXPECT_EQ(player.TakePending(), "");
}

class TTSEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new Vorn::Testing::UpdateServerRig(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        server_->Route("/back", Vorn::Testing::RigAnswer::Text(200, "{}"));
        server_->Route("/refused", Vorn::Testing::RigAnswer::Text(500, "{}"));
        server_->ClearRequests();
    }
    std::unique_ptr<TTSEngine> Engine(const std::string& path = "/back") {
        return std::make_unique<TTSEngine>(
            [this](const std::string& request) {
                sent.push_back(request);
                return sendAnswer;
            },
            server_->HttpUrl(path));
    }

    static Vorn::Testing::UpdateServerRig* server_;
    std::vector<std::string> sent;
    bool sendAnswer = true;
};

Vorn::Testing::UpdateServerRig* TTSEngineTest::server_ = nullptr;

TEST_F(TTSEngineTest, SpeakSendsTheRequestAndPostsTheRecord) {
    auto engine = Engine();
    EXPECT_TRUE(engine->Speak(Dialogue(42), TTSEngine::kIntentVoice, "大声点", "好的"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(json::parse(sent[0]),
              json::parse(R"({"messageType":3,"data":{"id":42,"text":"好的"},"option":{}})"));
    const auto requests = server_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/back");
    EXPECT_NE(requests[0].headers.at("Content-Type").find("application/json"), std::string::npos);
    EXPECT_EQ(json::parse(BodyBytes(requests[0])),
              json::parse(R"({"dialogueUid":"0123456789abcdef0123456789abcdef",)"
                          R"("deviceId":"00:00:00:00","voiceType":1,"voiceDuration":3,)"
                          R"("asr":"大声点","reply":"好的"})"));
    ASSERT_TRUE(engine->GetDialogue(42));
    EXPECT_EQ(engine->GetDialogue(42)->dialogueUid, Dialogue(42).dialogueUid);
    EXPECT_FALSE(engine->GetDialogue(41));
    ASSERT_NE(engine->GetPlayer(), nullptr);
    EXPECT_TRUE(engine->GetPlayer()->IsFor(42));
}

TEST_F(TTSEngineTest, SpeakIsTrueOnlyWhenTheRecordWasPosted) {
    struct Case {
        bool sendAnswer;
        const char* path;
        std::string text;
        bool spoken;
        std::size_t posts;
    };
    const Case cases[] = {
        {true, "/refused", "好的", false, 1},
        {false, "/back", "好的", false, 0},
        // Text that is not UTF-8 goes out with replacement characters, not as an exception.
        {true, "/back", "\xFF好", true, 1},
    };
    for (const Case& c : cases) {
        server_->ClearRequests();
        sendAnswer = c.sendAnswer;
        auto engine = Engine(c.path);
        EXPECT_EQ(engine->Speak(Dialogue(1), TTSEngine::kAnswerVoice, c.text, c.text), c.spoken)
            << c.path;
        EXPECT_EQ(server_->Requests().size(), c.posts) << c.path;
        // The dialogue is current whatever became of the request.
        EXPECT_TRUE(engine->GetDialogue(1)) << c.path;
    }
    // A connector that is gone sends nothing.
    std::weak_ptr<Connector> gone;
    {
        auto connector = std::make_shared<Connector>();
        gone = connector;
    }
    TTSEngine orphan(gone, server_->HttpUrl("/back"));
    server_->ClearRequests();
    EXPECT_FALSE(orphan.Speak(Dialogue(1), TTSEngine::kAnswerVoice, "a", "b"));
    EXPECT_TRUE(server_->Requests().empty());
    // An address nobody answers at fails.
    EXPECT_FALSE(PostDialogueRecord("http://127.0.0.1:1/back", "{}"));
}

TEST_F(TTSEngineTest, RefusesSynthesisResultsThatCannotBePlayed) {
    SoundServerOfTest noServer("unix:/nonexistent/pulse/native");
    const std::string pcm = Pcm(4);
    auto fresh = Engine();
    // Before any reply was spoken there is no player.
    EXPECT_EQ(fresh->OnSynthesisResult(Piece(0, pcm)), "语音合成播放器不存在");

    auto engine = Engine("/refused");
    engine->Speak(Dialogue(7), TTSEngine::kIntentVoice, "a", "b");
    struct Case {
        json data;
        std::optional<std::string> failure;
    };
    const std::string kMalformed = "语音合成数据异常";
    const std::vector<Case> cases = {
        {json::array(), kMalformed},
        {"x", kMalformed},
        {{{"id", 7}, {"text", "t"}, {"voice", Base64(pcm)}}, kMalformed},
        {{{"id", 7}, {"text", "t"}, {"finish", true}}, kMalformed},
        {{{"text", "t"}, {"voice", Base64(pcm)}, {"finish", true}}, kMalformed},
        {Piece("7", pcm), kMalformed},
        {Piece(nullptr, pcm), kMalformed},
        {Piece(1e12, pcm), kMalformed},
        {{{"id", 7}, {"text", 1}, {"voice", Base64(pcm)}, {"finish", true}}, kMalformed},
        {{{"id", 7}, {"text", "t"}, {"voice", nullptr}, {"finish", true}}, kMalformed},
        {{{"id", 7}, {"text", "t"}, {"voice", Base64(pcm)}, {"finish", "true"}}, kMalformed},
        {Piece(6, pcm), "语音合成会话无效"},
        {Piece(8, pcm), "语音合成会话无效"},
        // The request id may come as a fraction; with no sound server it cannot play.
        {Piece(7.9, pcm), "语音合成播放器播放失败"},
        {Piece(7, pcm), "语音合成播放器播放失败"},
    };
    Vorn::Testing::LogCapture log;
    for (const Case& c : cases) {
        EXPECT_EQ(engine->OnSynthesisResult(c.data), c.failure) << c.data.dump();
    }
    EXPECT_TRUE(log.Has(Vorn::LogFailure, "sound output")) << "no failure logged";
}

TEST_F(TTSEngineTest, PlaysOnTheSessionSoundServerAndStopsForTheNextDialogue) {
    Vorn::Testing::PulseAudioRig sound;
    ASSERT_TRUE(sound.Running()) << sound.Problem();
    Vorn::Testing::SinkRecorder output(sound);
    ASSERT_TRUE(output.Running()) << output.Problem();
    SoundServerOfTest session(sound.Address());
    auto engine = Engine();
    engine->Speak(Dialogue(1), TTSEngine::kIntentVoice, "a", "b");
    const std::shared_ptr<TTSPlayer> player = engine->GetPlayer();
    ASSERT_NE(player, nullptr);

    auto since = SinkRecorder::Clock::now();
    EXPECT_EQ(engine->OnSynthesisResult(Piece(1, Pcm(4000))), std::nullopt);
    EXPECT_EQ(engine->OnSynthesisResult(Piece(1, Pcm(4000))), std::nullopt);
    // The sound server plays the audio, all of which the player handed on.
    EXPECT_TRUE(output.FirstSoundAfter(since, kHeardLimit)) << "the reply was not heard";
    EXPECT_EQ(player->TakePending(), "");

    // A long reply still playing is dropped at once when the next dialogue is spoken.
    since = SinkRecorder::Clock::now();
    EXPECT_EQ(engine->OnSynthesisResult(Piece(1, Pcm(kLongReply))), std::nullopt);
    ASSERT_TRUE(output.FirstSoundAfter(since, kHeardLimit)) << "the long reply was not heard";
    engine->Speak(Dialogue(2), TTSEngine::kIntentVoice, "a", "b");
    EXPECT_TRUE(output.FallsSilent(SinkRecorder::Clock::now(), kSilence, kHeardLimit))
        << "the last dialogue's reply plays on";
    EXPECT_EQ(player->TakePending(), "");
    EXPECT_EQ(engine->GetPlayer(), player);
    EXPECT_EQ(engine->OnSynthesisResult(Piece(1, Pcm(4))), "语音合成会话无效");
    // The next result starts the output again; a stop drops what it still plays.
    since = SinkRecorder::Clock::now();
    EXPECT_EQ(engine->OnSynthesisResult(Piece(2, Pcm(kLongReply))), std::nullopt);
    EXPECT_TRUE(output.FirstSoundAfter(since, kHeardLimit)) << "the next reply was not heard";
    engine->Stop();
    EXPECT_TRUE(output.FallsSilent(SinkRecorder::Clock::now(), kSilence, kHeardLimit))
        << "the reply plays on after the stop";
}

// The replies of every engine (a pen connected again makes a new one) play through one sound
// output, opened once: each open makes the audio library probe the devices, and its probes leak.
TEST_F(TTSEngineTest, RepliesOfEveryEngineShareOneSoundOutputOpenedOnce) {
    Vorn::Testing::PulseAudioRig sound;
    ASSERT_TRUE(sound.Running()) << sound.Problem();
    SoundServerOfTest session(sound.Address());
    constexpr int kEngines = 2;
    constexpr int kRepliesEach = 25;
    std::optional<std::vector<unsigned>> streams;
    for (int round = 0; round < kEngines; ++round) {
        auto engine = Engine();
        for (int reply = 1; reply <= kRepliesEach; ++reply) {
            const std::int32_t id = round * 100 + reply;
            engine->Speak(Dialogue(id), TTSEngine::kIntentVoice, "a", "b");
            ASSERT_EQ(engine->OnSynthesisResult(Piece(id, Pcm(800))), std::nullopt) << id;
            ASSERT_EQ(engine->GetPlayer()->TakePending(), "") << id;
            if (!streams) {
                streams = sound.PlaybackStreamIds();
                ASSERT_TRUE(streams && streams->size() == 1u);
            }
        }
    }
    // The stream of the first reply is the one open, stopped, for the next reply: the server
    // numbers every stream opened anew.
    EXPECT_EQ(sound.PlaybackStreamIds(), streams);
}

// The output kept open is opened again for another server: the session's own started anew at the
// same address (a new login of the same user), or another user's.
TEST_F(TTSEngineTest, OpensTheSoundOutputAgainOnlyForAnotherServer) {
    Vorn::Testing::PulseAudioRig first;
    Vorn::Testing::PulseAudioRig second;
    ASSERT_TRUE(first.Running()) << first.Problem();
    ASSERT_TRUE(second.Running()) << second.Problem();
    auto engine = Engine();
    const auto reply = [&](std::int32_t id) {
        engine->Speak(Dialogue(id), TTSEngine::kIntentVoice, "a", "b");
        EXPECT_EQ(engine->OnSynthesisResult(Piece(id, Pcm(800))), std::nullopt) << id;
        return engine->GetPlayer()->TakePending().empty();
    };
    {
        SoundServerOfTest session(first.Address());
        ASSERT_TRUE(reply(1));
        const auto opened = first.PlaybackStreamIds();
        ASSERT_TRUE(opened && opened->size() == 1u);
        ASSERT_TRUE(reply(2));
        EXPECT_EQ(first.PlaybackStreamIds(), opened);
        // Only a stream opened anew reaches the new server.
        ASSERT_TRUE(first.Restart()) << first.Problem();
        ASSERT_TRUE(reply(3));
        EXPECT_EQ(first.PlaybackStreams(), 1);
    }
    // Another session's server is another helper's: the last one's ends, and its stream with it.
    SoundServerOfTest session(second.Address());
    ASSERT_TRUE(reply(4));
    EXPECT_EQ(second.PlaybackStreams(), 1);
    EXPECT_TRUE(Eventually([&] { return first.PlaybackStreams() == 0; }));
}

TEST_F(TTSEngineTest, GivesUpTheOutputWhenTheSoundServerGoesAndReachesItsNextStart) {
    auto sound = std::make_unique<Vorn::Testing::PulseAudioRig>();
    ASSERT_TRUE(sound->Running()) << sound->Problem();
    SoundServerOfTest session(sound->Address());
    auto engine = Engine();
    engine->Speak(Dialogue(1), TTSEngine::kIntentVoice, "a", "b");
    {
        Vorn::Testing::SinkRecorder output(*sound);
        ASSERT_TRUE(output.Running()) << output.Problem();
        const auto since = SinkRecorder::Clock::now();
        EXPECT_EQ(engine->OnSynthesisResult(Piece(1, Pcm(kLongReply))), std::nullopt);
        ASSERT_TRUE(output.FirstSoundAfter(since, kHeardLimit)) << "the reply was not heard";
    }
    const pid_t helper = OwnHelper();
    ASSERT_NE(helper, 0);
    Vorn::Testing::LogCapture log;
    sound->Stop();
    // The output stops by itself instead of asking for audio on and on: the helper comes to rest.
    EXPECT_TRUE(Eventually([&] { return BusyMilliseconds(helper) < kRestingBusy; }))
        << "the sound helper keeps busy without its server";
    // The next reply fails, and says what became of the stream.
    EXPECT_EQ(engine->OnSynthesisResult(Piece(1, Pcm(4))), "语音合成播放器播放失败");
    EXPECT_TRUE(log.Has(Vorn::LogFailure, "stopped taking audio"));
    // The user's server started again at its address: the next reply reaches it.
    ASSERT_TRUE(sound->Restart()) << sound->Problem();
    engine->Speak(Dialogue(2), TTSEngine::kIntentVoice, "a", "b");
    EXPECT_EQ(engine->OnSynthesisResult(Piece(2, Pcm(4000))), std::nullopt);
    EXPECT_EQ(sound->PlaybackStreams(), 1);
}

// A socket only root may reach, named by the session's user as its sound server, gets no
// connection from a reply: the audio library connects as the user, in the user's helper.
TEST(SoundOutput, NoSocketOnlyRootMayReachGetsAConnectionForTheUser) {
    Vorn::Testing::ExpectNoRootOnlySocketReached([](const Vorn::Processes::SessionUser& user) {
        common::utils::SetSessionUserLookup([user] { return std::optional(user); });
        Vorn::Audio::SoundHelper helper({HelperProgram()});
        SoundOutput output(helper);
        TTSPlayer player(1);
        EXPECT_FALSE(output.Play(player));
        output.Release(player);
        EndHelper(helper);
    });
    common::utils::SetSessionUserLookup({});
}

// A sound server that takes the connection and never answers (a wedged one), which the audio
// library's device probe would wait 30 s for, as it has no bound of its own: the reply fails
// within the bound of the server's greeting, and the log says the server did not answer.
TEST_F(TTSEngineTest, ASoundServerThatNeverAnswersFailsTheReplyWithinABound) {
    Vorn::Testing::SilentSocket silent;
    ASSERT_FALSE(silent.Path().empty());
    SoundServerOfTest session("unix:" + silent.Path());
    auto engine = Engine();
    engine->Speak(Dialogue(1), TTSEngine::kIntentVoice, "a", "b");
    Vorn::Testing::LogCapture log;
    auto played =
        std::async(std::launch::async, [&] { return engine->OnSynthesisResult(Piece(1, Pcm(4))); });
    // A safety net well past the bound, and short of the probe's own wait.
    ASSERT_EQ(played.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "still waiting for the sound server";
    EXPECT_EQ(played.get(), "语音合成播放器播放失败");
    EXPECT_TRUE(log.Has(Vorn::LogFailure, "did not answer"));
}

// The messages of the helper's channel in `bytes`, as far as they came whole.
std::vector<std::string> Messages(const std::string& bytes) {
    std::vector<std::string> messages;
    Vorn::UserHelpers::FieldReader reader(bytes);
    while (const auto message = reader.Text()) {
        messages.push_back(*message);
    }
    return messages;
}

// A stand-in sound helper that keeps what it is sent in `kept`, its answers (done, every one)
// written before any request comes.
std::vector<std::string> KeepingHelper(const std::string& kept) {
    std::string answers;
    for (int i = 0; i < 16; ++i) {
        answers += "\\001\\000\\000\\0001";
    }
    return {"/bin/sh", "-c", "printf '" + answers + "' >&3; exec cat <&3 >" + kept};
}

// What a helper was asked to play: each play request with the audio messages after it.
struct Played {
    std::string request;     // the letter and the flag: a new reply or the one going on
    std::string firstAudio;  // what came with the request
    std::string audio;       // all of it
};

std::vector<Played> PlayedReplies(const std::vector<std::string>& sent) {
    std::vector<Played> played;
    for (const std::string& message : sent) {
        if (message[0] == 'P') {
            played.push_back({message.substr(0, 2), message.substr(2), message.substr(2)});
        } else if (message[0] == 'D' && !played.empty()) {
            played.back().audio += message.substr(1);
        }
    }
    return played;
}

// A reply's audio reaches the helper with the request to play it, never after it: a stream that
// started before its audio came would play silence first, a buffer of it (a tenth of a second)
// or more at the start of every reply.
TEST(SoundOutput, HandsEachRepliesFirstAudioWithThePlayRequest) {
    Vorn::Testing::TempFolder folder;
    const std::string kept = folder.Path("requests");
    Vorn::Audio::SoundHelper helper(KeepingHelper(kept));
    SoundServerOfTest session("unix:/nonexistent/pulse/native");
    SoundOutput output(helper);
    TTSPlayer player(1);
    TTSPlayer other(2);
    // Longer than one message to the helper takes; then a later reply of the same player, after
    // the stop of the next dialogue's start; then another player's.
    const std::vector<std::string> replies = {Pcm(40000, '\x01'), Pcm(100, '\x02'),
                                              Pcm(3000, '\x03')};
    const auto play = [&](TTSPlayer& source, const std::string& pcm) {
        source.Append(pcm.data(), pcm.size());
        EXPECT_TRUE(output.Play(source));
    };
    play(player, replies[0]);
    output.Stop(player);
    play(player, replies[1]);
    play(other, replies[2]);
    output.Stop(other);
    std::vector<std::string> sent;
    ASSERT_TRUE(Eventually([&] {
        sent = Messages(Vorn::Testing::ReadText(kept));
        return std::count(sent.begin(), sent.end(), "S") == 2;
    }));
    EndHelper(helper);

    const std::vector<Played> played = PlayedReplies(sent);
    ASSERT_EQ(played.size(), replies.size());
    const char* requests[] = {"P1", "P0", "P1"};
    for (std::size_t i = 0; i < replies.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(played[i].request, requests[i]);
        EXPECT_FALSE(played[i].firstAudio.empty()) << "the play request came without audio";
        EXPECT_EQ(played[i].audio.size(), replies[i].size());
        EXPECT_TRUE(played[i].audio == replies[i]) << "not the reply's audio, whole and in order";
    }
}

// The sound libraries are the sound helper's, a program beside this one. A helper that is
// missing, is no program, or is not the helper leaves the process without sound output: every
// reply fails with the reason logged.
TEST(SoundOutput, WithoutAUsableSoundHelperThereIsNoSoundOutput) {
    Vorn::Testing::TempFolder folder;
    folder.Write("not_a_program", "no ELF file");
    ASSERT_EQ(chmod(folder.Path("not_a_program").c_str(), 0755), 0);
    struct Case {
        std::string program;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {folder.Path("missing"), "did not start"},
        {folder.Path("not_a_program"), "did not start"},
        {"/bin/true", "the sound helper did not play"},
    };
    SoundServerOfTest session("unix:/nonexistent/pulse/native");
    for (const Case& c : cases) {
        Vorn::Audio::SoundHelper helper({c.program});
        SoundOutput output(helper);
        TTSPlayer player(1);
        for (int attempt = 0; attempt < 2; ++attempt) {
            Vorn::Testing::LogCapture log;
            EXPECT_FALSE(output.Play(player)) << c.program;
            EXPECT_TRUE(log.Has(Vorn::LogFailure, "no sound output: ")) << c.program;
            EXPECT_TRUE(log.Has(Vorn::LogFailure, c.reason)) << c.program;
        }
        output.Release(player);
    }
}

// A reply spoken by the service as the run script starts it: its environment is the session's,
// whose cookies are laid as traps; the audio library, in the user's helper, reads them as the user,
// and this program waits for none of them.
TEST(SoundOutput, NoCookieOfTheSessionIsReadChangedMadeOrWaitedOnAsRoot) {
    Vorn::Testing::ExpectEveryCookieTrapHolds([](const Vorn::Processes::SessionUser& user) {
        common::utils::SetSessionUserLookup([user] { return std::optional(user); });
        // The trap's server never answers: nothing is played.
        Vorn::Audio::SoundHelper helper({HelperProgram()});
        SoundOutput output(helper);
        TTSPlayer player(1);
        output.Play(player);
        output.Release(player);
    });
}

}  // namespace
}  // namespace libs::voice::tts
