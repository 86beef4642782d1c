#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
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
#include "vorn/string/base64_encrypt.h"
#include "vorn/string/text_conversion.h"
#include "vorn/system/resident_library.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/silent_socket.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/update_server/log_capture.h"
#include "vorn/update_server/update_server_rig.h"
#include "vorn/volume/sound_helper.h"

namespace libs::voice::tts {
namespace {

using nlohmann::json;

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

bool WaitUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// What is appended waits, in order, until the output takes it; a stop drops it.
TEST(TTSPlayer, KeepsAppendedPcmInOrderUntilTakenOrStopped) {
    TTSPlayer player(5);
    EXPECT_TRUE(player.IsFor(5));
    EXPECT_FALSE(player.IsFor(6));
    const std::string first = Pcm(1000, '\x01');
    const std::string second = Pcm(1000, '\x02');
    player.Append(first.data(), first.size());
    player.Append(second.data(), second.size());
    EXPECT_EQ(player.PendingBytes(), 4000u);
    EXPECT_EQ(player.TakePending(), first + second);
    EXPECT_EQ(player.PendingBytes(), 0u);
    EXPECT_EQ(player.TakePending(), "");

    player.Append(first.data(), first.size());
    player.Stop();
    EXPECT_EQ(player.PendingBytes(), 0u);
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
    SoundServerOfTest session(sound.Address());
    auto engine = Engine();
    engine->Speak(Dialogue(1), TTSEngine::kIntentVoice, "a", "b");
    const std::shared_ptr<TTSPlayer> player = engine->GetPlayer();
    ASSERT_NE(player, nullptr);

    EXPECT_EQ(engine->OnSynthesisResult(Piece(1, Pcm(4000))), std::nullopt);
    EXPECT_EQ(engine->OnSynthesisResult(Piece(1, Pcm(4000))), std::nullopt);
    // The sound server takes the audio.
    EXPECT_TRUE(WaitUntil([&] { return player->PendingBytes() == 0; }));

    // A long reply still playing is dropped at once when the next dialogue is spoken.
    EXPECT_EQ(engine->OnSynthesisResult(Piece(1, Pcm(160000))), std::nullopt);
    engine->Speak(Dialogue(2), TTSEngine::kIntentVoice, "a", "b");
    EXPECT_EQ(player->PendingBytes(), 0u);
    EXPECT_EQ(engine->GetPlayer(), player);
    EXPECT_EQ(engine->OnSynthesisResult(Piece(1, Pcm(4))), "语音合成会话无效");
    // The next result opens the output again.
    EXPECT_EQ(engine->OnSynthesisResult(Piece(2, Pcm(4000))), std::nullopt);
    EXPECT_TRUE(WaitUntil([&] { return player->PendingBytes() == 0; }));
    engine->Stop();
    EXPECT_FALSE(player->IsPlaying());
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
            ASSERT_TRUE(WaitUntil([&] { return engine->GetPlayer()->PendingBytes() == 0; })) << id;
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
        return WaitUntil([&] { return engine->GetPlayer()->PendingBytes() == 0; });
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
    EXPECT_TRUE(WaitUntil([&] { return first.PlaybackStreams() == 0; }));
}

TEST_F(TTSEngineTest, GivesUpTheOutputWhenTheSoundServerGoesAndReachesItsNextStart) {
    auto sound = std::make_unique<Vorn::Testing::PulseAudioRig>();
    ASSERT_TRUE(sound->Running()) << sound->Problem();
    SoundServerOfTest session(sound->Address());
    auto engine = Engine();
    engine->Speak(Dialogue(1), TTSEngine::kIntentVoice, "a", "b");
    EXPECT_EQ(engine->OnSynthesisResult(Piece(1, Pcm(160000))), std::nullopt);
    ASSERT_TRUE(engine->GetPlayer()->IsPlaying());
    Vorn::Testing::LogCapture log;
    sound->Stop();
    // The output stops by itself instead of asking for audio on and on.
    EXPECT_TRUE(WaitUntil([&] { return !engine->GetPlayer()->IsPlaying(); }));
    EXPECT_TRUE(log.Has(Vorn::LogFailure, "stopped taking audio"));
    EXPECT_EQ(engine->OnSynthesisResult(Piece(1, Pcm(4))), "语音合成播放器播放失败");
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
            EXPECT_FALSE(output.IsPlaying(player)) << c.program;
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
