// The voice engine against a private broker, the fake speech service and the request-id rig:
// the states it reports for a capture, and a release that happens while the link's thread is
// reporting.
#include "libs/voice/voice_engine.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "voice_rig.h"
#include "vorn/http_client/http_client.h"

namespace libs::voice::testing {
namespace {

using Vorn::Testing::Eventually;

// The pen's end-of-utterance report as the voice receiver takes it: sub-command 0, the marker.
std::vector<std::uint8_t> EndMarkerPayload() {
    return {0x00, 4, 0x00, 0x11, 0x22, 0x33, 0x44};
}

class VoiceEngineTest : public ::testing::Test {
protected:
    VoiceEngineTest() { Quenby::SetAdditionalCaFile(https.CaFile()); }
    ~VoiceEngineTest() override { Quenby::SetAdditionalCaFile(""); }

    std::shared_ptr<VoiceEngine> MakeEngine() {
        return VoiceEngine::Create(receiver, {https.HttpsHost(), https.HttpsUrl("/back")});
    }
    void Record(VoiceEngine& engine) {
        engine.SetStateCallback([this](State state, const char* text, std::size_t length) {
            log.Add(std::to_string(state) + " " + std::string(text, length));
        });
    }

    Vorn::Testing::MosquittoBroker broker;
    Vorn::Testing::FakeSpeechService service{broker.Port()};
    Vorn::Testing::UpdateServerRig https;
    std::shared_ptr<common::receiver::ReceiverVoice> receiver =
        std::make_shared<common::receiver::ReceiverVoice>();
    EventLog log;
};

TEST_F(VoiceEngineTest, ACaptureReportsLinkStartEndAndAFailedStartAsCaptureError) {
    https.Route(kRequestIdPath,
                Vorn::Testing::RigAnswer::Text(200, R"({"data":{"requestId":55}})"));
    auto engine = MakeEngine();
    ASSERT_TRUE(engine);
    Record(*engine);
    engine->GetConnector()->Init(broker.Host(), "app");
    ASSERT_TRUE(Eventually([&] { return log.Has("0 语音引擎连接成功"); }));

    // The receiver hands its audio packets to the engine: an end marker is a whole utterance.
    const auto end = EndMarkerPayload();
    receiver->Receive(end.data(), end.size());
    ASSERT_TRUE(Eventually([&] { return log.Has("3 55"); }));
    EXPECT_EQ(log.Events(), (std::vector<std::string>{"0 语音引擎连接成功", "2 0", "3 55"}));
    ASSERT_TRUE(service.WaitForMessages(2));

    log.Clear();
    https.Route(kRequestIdPath, Vorn::Testing::RigAnswer::Text(500, ""));
    receiver->Receive(end.data(), end.size());
    ASSERT_TRUE(Eventually([&] { return log.Has("3 0"); }));
    EXPECT_EQ(log.Events(), (std::vector<std::string>{"2 0", "4 Get Session Id failed.", "3 0"}));

    log.Clear();
    broker.Stop();
    ASSERT_TRUE(Eventually([&] { return log.Has("1 语音引擎断开连接"); }));
}

TEST_F(VoiceEngineTest, IsNotMadeForAReceiverThatIsGone) {
    receiver.reset();
    EXPECT_FALSE(MakeEngine());
}

// The owner releases the engine while the link's thread is inside a report: the release waits
// for the report, and the engine is gone, on the releasing thread, when the release returns.
TEST_F(VoiceEngineTest, AReleaseDuringAReportOnTheLinksThreadTearsDownOnTheReleasingThread) {
    auto engine = MakeEngine();
    ASSERT_TRUE(engine);
    struct Sentinel {
        ~Sentinel() { *diedOn = std::this_thread::get_id(); }
        std::thread::id* diedOn;
    };
    std::thread::id diedOn;
    std::mutex mutex;
    std::condition_variable changed;
    bool inReport = false;
    bool letGo = false;
    auto sentinel = std::make_shared<Sentinel>(Sentinel{&diedOn});
    engine->SetStateCallback([&, sentinel](State state, const char*, std::size_t) {
        if (state != EngineConnected) {
            return;
        }
        std::unique_lock<std::mutex> lock(mutex);
        inReport = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return letGo; });
    });
    sentinel.reset();
    engine->GetConnector()->Init(broker.Host(), "app");
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return inReport; }));
    }
    std::atomic<bool> releasing{false};
    std::thread::id releaser;
    std::thread release([&] {
        releaser = std::this_thread::get_id();
        releasing = true;
        engine.reset();
    });
    ASSERT_TRUE(Eventually([&] { return releasing.load(); }));
    // Give the release time to reach its wait; were it earlier, the test would only be weaker.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        std::lock_guard<std::mutex> lock(mutex);
        letGo = true;
        changed.notify_all();
    }
    release.join();
    EXPECT_EQ(diedOn, releaser);
}

}  // namespace
}  // namespace libs::voice::testing
