// The speech engine end to end: packets in, the request-id request at the HTTPS rig and the
// recognition messages at the fake speech service out, with the events it reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "libs/voice/speech/speech_engine.h"
#include "speech/speech_engine_impl.h"
#include "test_packet.h"
#include "voice_rig.h"
#include "vorn/http_client/http_client.h"
#include "vorn/speech_service/msbc_frames.h"
#include "vorn/test_support/process_figures.h"

namespace libs::voice::testing {
namespace {

using speech::testing::AudioPacket;
using speech::testing::EndPacket;
using Vorn::Testing::Eventually;

constexpr std::int64_t kSecond = 1000000000;

// One message as "<type> <index> <id> <voice length>".
std::string Describe(const Vorn::Testing::SpeechMessage& message) {
    const auto json = nlohmann::json::parse(message.text);
    const auto& data = json.at("data");
    return std::to_string(data.at("type").get<int>()) + " " +
           std::to_string(data.at("dialogueIndex").get<unsigned>()) + " " +
           std::to_string(data.at("id").get<int>()) + " " +
           std::to_string(data.at("voice").get<std::string>().size());
}

class SpeechEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        https_ = new Vorn::Testing::UpdateServerRig();
        ASSERT_TRUE(Quenby::SetAdditionalCaFile(https_->CaFile()));
    }
    static void TearDownTestSuite() {
        Quenby::SetAdditionalCaFile("");
        delete https_;
    }

    void SetUp() override {
        https_->ClearRequests();
        AnswerRequestId(R"({"code":0,"data":{"requestId":77}})");
        ASSERT_TRUE(linked.AwaitConnected());
        engine.SetListener(events);
        clock = 5 * kSecond;  // well past the queue's first second
    }

    void AnswerRequestId(const std::string& body) {
        https_->Route(kRequestIdPath, Vorn::Testing::RigAnswer::Text(200, body));
    }

    std::vector<std::string> Sent() {
        std::vector<std::string> described;
        for (const auto& message : service.Messages()) {
            described.push_back(Describe(message));
        }
        return described;
    }

    std::shared_ptr<const common::voice::PacketSBC> Frame(std::int64_t arrivalNs) {
        std::vector<std::uint8_t> audio(frames_[0].begin(), frames_[0].begin() + 55);
        return AudioPacket(arrivalNs, audio);
    }

    static Vorn::Testing::UpdateServerRig* https_;
    const std::vector<std::vector<std::uint8_t>> frames_ = Vorn::Testing::MakeMsbcFrames(1);
    Vorn::Testing::MosquittoBroker broker;
    Vorn::Testing::FakeSpeechService service{broker.Port()};
    LinkedConnector linked{broker};
    std::atomic<std::int64_t> clock{0};
    speech::SpeechEngine engine{linked.connector, https_->HttpsHost(),
                                [this] { return clock.load(); }};
    std::shared_ptr<RecognitionRecorder> events = std::make_shared<RecognitionRecorder>();
};

Vorn::Testing::UpdateServerRig* SpeechEngineTest::https_ = nullptr;

TEST_F(SpeechEngineTest, AnUtteranceGivesRequestIdStartAudioAndEnd) {
    engine.Start();
    for (int i = 0; i < 3; ++i) {
        engine.Push(Frame(clock));
    }
    engine.Push(EndPacket(clock));
    ASSERT_TRUE(service.WaitForMessages(5));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"1 1 77 0", "2 2 77 320", "2 3 77 320",
                                                "2 4 77 320", "3 5 77 0"}));
    const auto first = nlohmann::json::parse(service.Messages()[0].text);
    const std::string uid = first["data"]["curDialogueUid"];
    EXPECT_EQ(uid.size(), 32u);
    EXPECT_EQ(nlohmann::json::parse(service.Messages()[4].text)["data"]["curDialogueUid"], uid);
    EXPECT_EQ(first["options"]["codec"], "PCM");
    ASSERT_TRUE(Eventually([&] { return events->log.Events().size() == 5; }));
    EXPECT_EQ(events->log.Events(), (std::vector<std::string>{"start 0", "process 77", "process 77",
                                                              "process 77", "end 77"}));
    EXPECT_EQ(events->voiceBytes, 3u * 55u);
    EXPECT_EQ(events->decodedBytes, 3u * 240u);
    const auto requests = https_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, kRequestIdPath);
    EXPECT_EQ(requests[0].query, "deviceId=&schoolCode=");
}

// Threads that keep every core busy while they live, so that the worker is preempted in the
// middle of its steps and falls behind the pen now and then.
class CpuHogs {
public:
    CpuHogs() {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
            threads_.emplace_back([this] {
                while (!stop_) {
                }
            });
        }
    }
    ~CpuHogs() {
        stop_ = true;
        for (auto& thread : threads_) {
            thread.join();
        }
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// The pen speaks on while the worker still fetches the last utterance's request id or sends its
// messages: whatever the worker finds queued behind an end marker is a later utterance, which
// must arrive whole. Each round is two frames, the end marker and a late frame 0.1 s after it
// (dropped as the old utterance's tail); the next round begins a second after the end.
TEST_F(SpeechEngineTest, EveryUtteranceArrivesWholeWhileTheWorkerLagsBehindThePen) {
    constexpr int kRounds = 40;
    engine.Start();
    {
        CpuHogs hogs;
        for (int round = 0; round < kRounds; ++round) {
            engine.Push(Frame(clock));
            engine.Push(Frame(clock));
            engine.Push(EndPacket(clock));
            clock += kSecond / 10;
            engine.Push(Frame(clock));
            clock += kSecond;
            // Real pauses of 0 to 7 ms: the worker is now ahead of the pen, now behind it.
            std::this_thread::sleep_for(std::chrono::milliseconds(round % 8));
        }
    }
    service.WaitForMessages(4 * kRounds);
    std::vector<std::string> expected;
    for (int round = 0; round < kRounds; ++round) {
        expected.insert(expected.end(), {"1 1 77 0", "2 2 77 320", "2 3 77 320", "3 4 77 0"});
    }
    EXPECT_EQ(Sent(), expected);
}

// Between utterances nothing wakes the worker: a thread that sleeps on its event gives up the
// processor once and stays off it, whatever the machine's load.
TEST_F(SpeechEngineTest, TheWorkerSleepsBetweenUtterances) {
    engine.Start();
    engine.Push(EndPacket(clock));
    ASSERT_TRUE(service.WaitForMessages(2));
    ASSERT_TRUE(Eventually([&] { return events->log.Has("end 77"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const long before = Vorn::Testing::ContextSwitches(getpid(), "Recognize");
    ASSERT_GE(before, 0) << "no thread named Recognize";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LE(Vorn::Testing::ContextSwitches(getpid(), "Recognize") - before, 5);

    // Still awake to the next utterance, past the dropped tail of the last.
    clock += 2 * kSecond;
    engine.Push(Frame(clock));
    engine.Push(EndPacket(clock));
    ASSERT_TRUE(service.WaitForMessages(5));
}

TEST_F(SpeechEngineTest, PacketsQueuedBeforeStartAreSentOnceTheWorkerRuns) {
    engine.Push(EndPacket(clock));  // an end marker alone: start and end
    engine.Start();
    ASSERT_TRUE(service.WaitForMessages(2));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"1 1 77 0", "3 2 77 0"}));
}

TEST_F(SpeechEngineTest, RecordsTheDialogueForItsRequestIdOnly) {
    engine.Start();
    engine.Push(Frame(10 * kSecond));
    engine.Push(EndPacket(10 * kSecond + 29 * kSecond / 10));
    ASSERT_TRUE(service.WaitForMessages(3));
    ASSERT_TRUE(Eventually([&] { return engine.GetDialogue(77).has_value(); }));
    const auto dialogue = *engine.GetDialogue(77);
    EXPECT_EQ(dialogue.voiceDuration, 2);
    EXPECT_EQ(dialogue.dialogueUid.size(), 32u);

    AnswerRequestId(R"({"data":{"requestId":78.5}})");
    clock += 2 * kSecond;
    engine.Push(EndPacket(clock));
    ASSERT_TRUE(service.WaitForMessages(5));
    ASSERT_TRUE(Eventually([&] { return engine.GetDialogue(78).has_value(); }));
    EXPECT_FALSE(engine.GetDialogue(77).has_value());
}

TEST_F(SpeechEngineTest, WithoutARequestIdTheUtteranceEndsAndNothingIsSent) {
    for (const char* body : {R"({"data":{"requestId":"77"}})", "not json"}) {
        AnswerRequestId(body);
        events->log.Clear();
        engine.Start();
        engine.Push(Frame(clock));
        ASSERT_TRUE(Eventually([&] { return events->log.Events().size() >= 3; }));
        EXPECT_EQ(events->log.Events(),
                  (std::vector<std::string>{"start 0", "error -1 Get Session Id failed.", "end 0"}))
            << body;
        engine.Stop();
        clock += 2 * kSecond;
    }
    // Once the service answers again, the next utterance goes through; nothing of the failed
    // ones was sent.
    AnswerRequestId(R"({"data":{"requestId":5}})");
    engine.Start();
    engine.Push(EndPacket(clock));
    ASSERT_TRUE(service.WaitForMessages(2));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"1 1 5 0", "3 2 5 0"}));
}

// The request id of the first utterance fails only after the next one has been queued behind it:
// the first one's own packets go with it, the next one gets its own attempt.
TEST_F(SpeechEngineTest, AnUtteranceGivenUpAtItsStartTakesOnlyItsOwnPacketsAlong) {
    auto refused = Vorn::Testing::RigAnswer::Text(500, "{}");
    refused.delayMs = 300;
    https_->Route(kRequestIdPath, refused);
    engine.Start();
    for (int utterance = 0; utterance < 2; ++utterance) {
        engine.Push(Frame(clock));
        engine.Push(Frame(clock));
        engine.Push(EndPacket(clock));
        clock += kSecond;
    }
    const std::vector<std::string> givenUp = {"start 0", "error -1 Get Session Id failed.",
                                              "end 0"};
    ASSERT_TRUE(Eventually([&] { return events->log.Events().size() >= 6; }))
        << events->log.Events().size();
    std::vector<std::string> expected = givenUp;
    expected.insert(expected.end(), givenUp.begin(), givenUp.end());
    EXPECT_EQ(events->log.Events(), expected);
    EXPECT_EQ(https_->Requests().size(), 2u);
    EXPECT_TRUE(service.Messages().empty());
}

TEST_F(SpeechEngineTest, ABadFrameIsSkippedAndTheUtteranceGoesOn) {
    engine.Start();
    std::vector<std::uint8_t> bad(55, 0x00);
    engine.Push(Frame(clock));
    engine.Push(AudioPacket(clock, bad));
    engine.Push(Frame(clock));
    engine.Push(EndPacket(clock));
    ASSERT_TRUE(service.WaitForMessages(4));
    EXPECT_EQ(Sent(),
              (std::vector<std::string>{"1 1 77 0", "2 2 77 320", "2 3 77 320", "3 4 77 0"}));
    EXPECT_TRUE(events->log.Has("error 77 Decode failed"));
}

TEST_F(SpeechEngineTest, ALostLinkFailsTheMessagesItCannotSend) {
    engine.Start();
    engine.Push(Frame(clock));
    ASSERT_TRUE(service.WaitForMessages(2));
    broker.Stop();
    ASSERT_TRUE(Eventually([&] { return linked.events->log.Has("disconnected"); }));
    engine.Push(Frame(clock));
    ASSERT_TRUE(Eventually([&] { return events->log.Has("error 77 Recognize Process failed"); }));
    engine.Push(EndPacket(clock));
    ASSERT_TRUE(Eventually([&] { return events->log.Has("error 77 Recognize End failed"); }));
    ASSERT_TRUE(engine.GetDialogue(77).has_value());  // recorded before the send
}

TEST_F(SpeechEngineTest, WithTheConnectorGoneTheStartFailsAndStopReturnsAtOnce) {
    linked.connector.reset();
    engine.Start();
    engine.Push(EndPacket(clock));
    ASSERT_TRUE(Eventually([&] { return events->log.Events().size() >= 4; }));
    EXPECT_EQ(events->log.Events(),
              (std::vector<std::string>{"start 0", "error 77 Recognize Start failed", "end 77",
                                        "error 77 Recognize End failed"}));
    for (int i = 0; i < 20; ++i) {  // a Stop right after a Start never hangs
        engine.Stop();
        engine.Start();
    }
    engine.Stop();
}

TEST_F(SpeechEngineTest, AnUnknownStepIsReported) {
    speech::SpeechEngineImpl impl(linked.connector, "", [] { return 0; });
    impl.SetListener(events);
    EXPECT_FALSE(impl.Recognize(4, *EndPacket(0)));
    EXPECT_EQ(events->log.Events(),
              (std::vector<std::string>{"error -1 Recognize Sate is unknown."}));
}

}  // namespace
}  // namespace libs::voice::testing
