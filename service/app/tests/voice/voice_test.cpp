// The voice subsystem's overlay: which pushes each engine state gives, when the overlay's tasks
// close it, and that only a connected QX2 pen runs an engine.
#include "voice/voice.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "receiver/local_interface.h"
#include "vorn/config/memory_configuration.h"

namespace app {
namespace testing {
namespace {

using libs::voice::State;
using voice::Voice;

// Each push is kept as one string, the topic, a space, then the data, so a test checks order and
// content with a single vector comparison.
class RecordingInterface : public receiver::LocalInterface {
public:
    void Push(const std::string& topic, const std::string& data) override {
        std::lock_guard<std::mutex> lock(mutex_);
        pushes_.push_back(topic + " " + data);
    }
    void AddOpenCallback(const std::function<void()>&) override {}
    // Hands over what was pushed since the last call and leaves the list empty; tests also call it
    // just to discard the pushes of their setup.
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(pushes_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> pushes_;
};

// Runs the overlay's tasks when the test says so. A task that was removed can still be run
// through the handle Armed gave: the timer had already started it when it was removed.
class HandTimer : public voice::OverlayTimer {
public:
    struct Task {
        std::chrono::milliseconds delay;
        std::function<void()> action;
    };
    void Start(const std::string& name, std::chrono::milliseconds delay,
               std::function<void()> action) override {
        // Starting a name again replaces its queued task, while armed_ keeps one entry per start,
        // such as "QuitDelay 2000".
        queued_[name] = {delay, action};
        armed_.push_back(name + " " + std::to_string(delay.count()));
    }
    // Takes the task out of the queue but leaves its entry in armed_; a name that is not queued is
    // ignored.
    void Stop(const std::string& name) override { queued_.erase(name); }

    bool Queued(const std::string& name) const { return queued_.count(name) != 0; }
    // Returns a copy, so the action can still be run after the task was stopped or replaced.
    // Throws std::out_of_range when the name is not queued.
    Task Get(const std::string& name) const { return queued_.at(name); }
    void Fire(const std::string& name) {
        // The task is copied and erased before it runs, so its action may start or stop the same
        // name without destroying the function being executed.
        const auto task = queued_.at(name);
        queued_.erase(name);
        task.action();
    }
    std::vector<std::string> TakeArmed() { return std::exchange(armed_, {}); }

private:
    std::map<std::string, Task> queued_;
    std::vector<std::string> armed_;
};

// Builds the expected push with the keys in the order message, status. The text goes in unescaped,
// so it must hold no quotes or backslashes.
std::string Message(int status, const std::string& text) {
    return "/voice/message {\"message\":\"" + text + "\",\"status\":" + std::to_string(status) +
           "}";
}
const std::string kQuit = "/voice/quit null";

class VoiceTest : public ::testing::Test {
protected:
    VoiceTest() {
        auto timer = std::make_unique<HandTimer>();
        // The raw pointer has to be taken before the move, which hands ownership to the voice
        // object; timer_ only borrows it.
        timer_ = timer.get();
        voice_ = std::make_unique<Voice>(local_, std::move(timer));
    }
    void Report(State state, const std::string& text = "") {
        voice_->OnRecvState(state, text.data(), text.size());
    }

    std::shared_ptr<RecordingInterface> local_ = std::make_shared<RecordingInterface>();
    HandTimer* timer_ = nullptr;
    std::unique_ptr<Voice> voice_;
};

// Five reports give three pushes, since the engine connecting and the capture ending show nothing.
// Both texts are shorter than 50 bytes in UTF-8 (12 and 6), hence the shortest delay, 2000, twice.
TEST_F(VoiceTest, AnUtteranceShowsListeningTextAndReplyThenCloses) {
    Report(libs::voice::EngineConnected, "语音引擎连接成功");
    Report(libs::voice::CaptureStart, "0");
    Report(libs::voice::CaptureEnd, "101");
    Report(libs::voice::AsrResult, "音量调大");
    Report(libs::voice::NlpResult, "好的");
    EXPECT_EQ(local_->Take(), (std::vector<std::string>{Message(0, ""), Message(1, "音量调大"),
                                                        Message(2, "好的")}));
    // The wait gives way to the display delay of the text, then to that of the reply.
    EXPECT_EQ(timer_->TakeArmed(), (std::vector<std::string>{"WaitTimeoutTimer 30000",
                                                             "QuitDelay 2000", "QuitDelay 2000"}));
    // TakeArmed lists starts only, so the removal of the wait needs this check of its own.
    EXPECT_FALSE(timer_->Queued("WaitTimeoutTimer"));
    timer_->Fire("QuitDelay");
    EXPECT_EQ(local_->Take(), (std::vector<std::string>{kQuit}));
}

TEST_F(VoiceTest, NoResultWithinTheWaitClosesTheOverlayOnce) {
    Report(libs::voice::CaptureStart, "0");
    local_->Take();
    timer_->Fire("WaitTimeoutTimer");
    EXPECT_EQ(local_->Take(), (std::vector<std::string>{kQuit}));
    Report(libs::voice::SpeechError, "识别结果异常");
    EXPECT_TRUE(local_->Take().empty()) << "a failure after the close shows nothing";
}

TEST_F(VoiceTest, FailuresShowTheirTextOnlyWhileTheOverlayIsOpen) {
    struct Case {
        State state;
        std::string text;
        std::string shown;
        // Whether the failure also removes the display delay that the recognised text before it
        // had queued.
        bool stopsQuitDelay;
    };
    const std::vector<Case> cases{
        {libs::voice::EngineDisconnected, "语音引擎断开连接",
         "语音引擎断开连接，请确认网络环境后重试", true},
        {libs::voice::CaptureError, "Get Session Id failed.",
         "语音采集出现异常, 请重新连接设备后重试", false},
        {libs::voice::SpeechError, "语音识别会话无效", "语音识别会话无效", false},
    };
    // All cases share one overlay. A failure sends no quit push yet counts as closing: the same
    // failure reported again shows nothing, and a display delay still queued pushes no quit when
    // it fires. The next round's CaptureStart opens the overlay again.
    for (const auto& c : cases) {
        Report(libs::voice::CaptureStart, "0");
        Report(libs::voice::AsrResult, "打开记事本");
        local_->Take();
        Report(c.state, c.text);
        EXPECT_EQ(local_->Take(), (std::vector<std::string>{Message(3, c.shown)})) << c.text;
        EXPECT_FALSE(timer_->Queued("WaitTimeoutTimer")) << c.text;
        EXPECT_EQ(timer_->Queued("QuitDelay"), !c.stopsQuitDelay) << c.text;
        Report(c.state, c.text);
        EXPECT_TRUE(local_->Take().empty()) << c.text << ": shown again while closed";
        if (timer_->Queued("QuitDelay")) {
            timer_->Fire("QuitDelay");
            EXPECT_TRUE(local_->Take().empty()) << c.text << ": closed twice";
        }
    }
}

// The delay is (bytes / 50 + 1) * 2000 with integer division: 99 bytes give 1 + 1 = 2 steps, 4000,
// and 250 bytes give 5 + 1 = 6 steps, 12000. Bytes are counted, not characters.
TEST_F(VoiceTest, TheDisplayDelayGrowsTwoSecondsPerFiftyBytes) {
    const std::vector<std::pair<std::size_t, long>> cases{{0, 2000},  {49, 2000},  {50, 4000},
                                                          {99, 4000}, {100, 6000}, {250, 12000}};
    for (const auto& [bytes, delay] : cases) {
        EXPECT_EQ(Voice::DisplayDelay(bytes).count(), delay) << bytes;
    }
    // The reply arrives without a capture before it, and its delay is armed all the same.
    Report(libs::voice::NlpResult, std::string(100, 'a'));
    EXPECT_EQ(timer_->Get("QuitDelay").delay.count(), 6000);
}

// The first capture's display delay was already running when the second capture started: it must
// not close the second capture's overlay.
TEST_F(VoiceTest, AnEarlierCapturesDelayNeverClosesTheNextCapture) {
    Report(libs::voice::CaptureStart, "0");
    Report(libs::voice::AsrResult, "下一页");
    Report(libs::voice::NlpResult, "好的");
    // Must be copied before the second capture starts, because that start removes the task and Get
    // would then throw.
    const auto firstDelay = timer_->Get("QuitDelay");
    Report(libs::voice::CaptureStart, "0");
    EXPECT_FALSE(timer_->Queued("QuitDelay"));
    local_->Take();
    firstDelay.action();
    EXPECT_TRUE(local_->Take().empty()) << "the second capture's overlay was closed";
    // The second capture's own wait is still in force and closes its overlay.
    timer_->Fire("WaitTimeoutTimer");
    EXPECT_EQ(local_->Take(), (std::vector<std::string>{kQuit}));
}

// The quit push must come before the new capture's empty message; in the other order the new
// overlay would be the one closed.
TEST_F(VoiceTest, ASecondCaptureClosesTheOpenOverlayFirst) {
    Report(libs::voice::CaptureStart, "0");
    Report(libs::voice::AsrResult, "下一页");
    local_->Take();
    Report(libs::voice::CaptureStart, "0");
    EXPECT_EQ(local_->Take(), (std::vector<std::string>{kQuit, Message(0, "")}));
}

// A pen-state payload: sub-command 1, length 9, connected flag, model character, link.
std::vector<std::uint8_t> ConnectionReply(bool connected, bool qx1, bool ble) {
    std::vector<std::uint8_t> payload{0x01, 9, 0x00, static_cast<std::uint8_t>(connected ? 1 : 0)};
    // Pads to ten bytes, so the model character lands at index 10 and the link at 11. The nine
    // bytes from the flag at index 3 to the end match the length byte.
    payload.resize(3 + 7, 0);
    payload.push_back(qx1 ? '0' : '2');
    payload.push_back(ble ? 1 : 0);
    return payload;
}

// The cases run in order on one object and build on each other. Case 2 starts the engine, the QX1
// reply of case 3 leaves it, case 4 ends it, case 5 starts it again over the other link, case 6
// leaves it and case 7 ends it. Reordering them changes the expected values.
TEST_F(VoiceTest, OnlyAConnectedQX2PenRunsAnEngine) {
    Vorn::MemoryConfiguration settings;
    settings.SetString("HOLV.HOST", "127.0.0.1:1");
    settings.SetString("HOLV.APPID", "app");
    struct Case {
        bool connected, qx1, ble, engine;
    };
    // A QX1 pen's replies leave the engine as it is.
    const std::vector<Case> cases{{true, true, false, false},   {true, true, true, false},
                                  {true, false, false, true},   {false, true, false, true},
                                  {false, false, false, false}, {true, false, true, true},
                                  {true, true, true, true},     {false, false, true, false}};
    // The using-declarations make Initialize callable from the test and inherit the constructors.
    struct Starter : Voice {
        using Voice::Initialize;
        using Voice::Voice;
    };
    Starter voice(local_, std::make_unique<HandTimer>());
    voice.Initialize(settings);
    const auto pen = voice.GetReceiverPen().lock();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto payload = ConnectionReply(cases[i].connected, cases[i].qx1, cases[i].ble);
        pen->Receive(payload.data(), payload.size());
        EXPECT_EQ(voice.HasEngine(), cases[i].engine) << "case " << i;
    }
}

TEST_F(VoiceTest, APenThatGoesClosesTheOverlayAndItsTasksShowNothingMore) {
    Vorn::MemoryConfiguration settings;
    settings.SetString("HOLV.HOST", "127.0.0.1:1");
    struct Starter : Voice {
        using Voice::Initialize;
        using Voice::Voice;
    };
    auto timer = std::make_unique<HandTimer>();
    HandTimer* hand = timer.get();
    Starter voice(local_, std::move(timer));
    voice.Initialize(settings);
    const auto pen = voice.GetReceiverPen().lock();
    const auto connected = ConnectionReply(true, false, false);
    pen->Receive(connected.data(), connected.size());
    // Report would reach the fixture's own voice_, so the state goes directly to this object; both
    // push to the same local_.
    voice.OnRecvState(libs::voice::CaptureStart, "0", 1);
    // Copied while still queued, since the pen's disconnection removes it.
    const auto wait = hand->Get("WaitTimeoutTimer");
    local_->Take();
    const auto gone = ConnectionReply(false, false, false);
    pen->Receive(gone.data(), gone.size());
    EXPECT_FALSE(voice.HasEngine());
    EXPECT_EQ(local_->Take(), (std::vector<std::string>{kQuit}));
    EXPECT_FALSE(hand->Queued("WaitTimeoutTimer"));
    // Plays a wait that had already begun when the pen went: the overlay is closed by then, so no
    // second quit may follow.
    wait.action();
    EXPECT_TRUE(local_->Take().empty());
}

}  // namespace
}  // namespace testing
}  // namespace app
