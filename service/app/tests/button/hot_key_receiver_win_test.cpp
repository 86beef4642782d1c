/*
 * Drives a HotKeyReceiverWin through a fake notification component: a test fills the chord tables,
 * adds functions, starts the receiver and presses keys on the fake. What reaches the functions
 * lands in the fixture's log in order of delivery, and the texts that the receiver logs land in
 * the file-wide records through the log hook. Presses come after Start, while functions may still
 * be added or removed once the receiver runs.
 */
#include "button/hot_key_receiver_win.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stdexcept>

#include "button/fake_notify.h"
#include "button/recording_function.h"
#include "vorn/application/log_hook.h"

namespace {

using libs::button::HotKeyAction;
using libs::button::HotKeyName;
using libs::button::HotKeyReceiverWin;
using libs::button::HotKeyType;

// Held by Collect and by the tests that read records, so a text logged on another thread cannot
// change the vector in the middle of a comparison.
std::mutex recordsMutex;
std::vector<std::string> records;
// Keeps the text alone and drops the level, so a test that compares all of records also fails on
// an extra message of any level.
void Collect(const char*, int, const char*, int, const char* text) {
    std::lock_guard<std::mutex> lock(recordsMutex);
    records.emplace_back(text);
}

class HotKeyReceiverTest : public ::testing::Test {
protected:
    // The records outlive each fixture, so they are emptied before the hook goes in; otherwise an
    // earlier test's texts would be compared too.
    void SetUp() override {
        records.clear();
        Vorn::SetLogHook(Collect);
    }
    void TearDown() override { Vorn::SetLogHook(nullptr); }

    // The button service's set-up: chord n has type n, type n action n + 1.
    void Configure(HotKeyReceiverWin& receiver) {
        // With i = 4, key 0x35 has type 4 and action 5, which a function named f logs as f:5. The
        // shift by one keeps the chords clear of action 0, which delivers nothing.
        for (int i = 0; i < 6; ++i) {
            receiver.SetHotKeyType(static_cast<HotKeyName>(i), static_cast<HotKeyType>(i));
            receiver.SetHotKeyAction(static_cast<HotKeyType>(i), static_cast<HotKeyAction>(i + 1));
        }
    }
    // Functions made here write to one log, so it shows the order between functions as well as
    // between presses.
    std::shared_ptr<RecordingFunction> Function(const std::string& name) {
        return std::make_shared<RecordingFunction>(name, log, mutex);
    }

    // Declared ahead of the receiver and so destroyed after it: the receiver's lookup hands out
    // this object's address, and its functions write to the log.
    FakeNotify notify;
    std::vector<std::string> log;
    std::mutex mutex;
    HotKeyReceiverWin receiver{[this] { return &notify; }};
};

TEST_F(HotKeyReceiverTest, RegistersTheSixChordsAndOffersEachActionToEveryFunctionInOrder) {
    Configure(receiver);
    receiver.AddFunction(Function("annotation"));
    receiver.AddFunction(Function("cursor"));
    ASSERT_TRUE(receiver.Start());
    const std::vector<std::pair<unsigned, unsigned>> chords = {{7, 0x31}, {7, 0x32}, {7, 0x33},
                                                               {7, 0x34}, {7, 0x35}, {7, 0x36}};
    EXPECT_EQ(notify.registered, chords);
    for (unsigned key = 0x31; key <= 0x36; ++key) {
        notify.Press(key);
    }
    EXPECT_EQ(log,
              (std::vector<std::string>{"annotation:1", "cursor:1", "annotation:2", "cursor:2",
                                        "annotation:3", "cursor:3", "annotation:4", "cursor:4",
                                        "annotation:5", "cursor:5", "annotation:6", "cursor:6"}));
}

TEST_F(HotKeyReceiverTest, AFailedRegistrationIsReportedEvenWhenTheLastOneSucceeds) {
    Configure(receiver);
    receiver.AddFunction(Function("f"));
    notify.refused = {0x33};
    EXPECT_FALSE(receiver.Start());
    // The refused chord is counted too, so six shows that Start went on past the failure at 0x33.
    EXPECT_EQ(notify.registered.size(), 6u);  // the others are still registered and work
    notify.Press(0x36);
    EXPECT_EQ(log, std::vector<std::string>{"f:6"});
    std::lock_guard<std::mutex> lock(recordsMutex);
    EXPECT_NE(std::find(records.begin(), records.end(),
                        "hot key Ctrl+Alt+Shift+3 could not be registered"),
              records.end());
}

TEST_F(HotKeyReceiverTest, AMissingNotificationComponentFailsTheStart) {
    HotKeyReceiverWin alone([] { return nullptr; });
    Configure(alone);
    EXPECT_FALSE(alone.Start());
    HotKeyReceiverWin noLookup{HotKeyReceiverWin::NotifyLookup()};
    Configure(noLookup);
    EXPECT_FALSE(noLookup.Start());
}

TEST_F(HotKeyReceiverTest, NoFunctionOrNoActionDeliversNothing) {
    Configure(receiver);
    // Replaces the action 2 that Configure gave this type.
    receiver.SetHotKeyAction(HotKeyType::Type2, HotKeyAction::None);
    ASSERT_TRUE(receiver.Start());
    notify.Press(0x31);  // no function yet
    receiver.AddFunction(Function("f"));
    notify.Press(0x32);  // its type maps to action 0
    EXPECT_TRUE(log.empty());
    std::lock_guard<std::mutex> lock(recordsMutex);
    EXPECT_EQ(records, (std::vector<std::string>{"no function", "no action"}));
}

TEST_F(HotKeyReceiverTest, AFunctionAddedTwiceSeesActionsTwiceUntilRemoved) {
    Configure(receiver);
    const auto twice = Function("twice");
    receiver.AddFunction(twice);
    receiver.AddFunction(Function("once"));
    receiver.AddFunction(twice);
    ASSERT_TRUE(receiver.Start());
    notify.Press(0x35);
    EXPECT_EQ(log, (std::vector<std::string>{"twice:5", "once:5", "twice:5"}));
    log.clear();
    // One call drops both entries, the one before "once" and the one after it.
    receiver.RemoveFunction(twice);
    notify.Press(0x35);
    EXPECT_EQ(log, std::vector<std::string>{"once:5"});
}

class ThrowingFunction : public RecordingFunction {
public:
    using RecordingFunction::RecordingFunction;
    void OnKeyReceived(HotKeyAction) override { throw std::runtime_error("broken"); }
};

TEST_F(HotKeyReceiverTest, AFunctionThatThrowsLeavesTheOthersTheirAction) {
    Configure(receiver);
    // Added first, so that its exception comes before the turn of "good" and would cost it the
    // action if it ended the round.
    receiver.AddFunction(std::make_shared<ThrowingFunction>("bad", log, mutex));
    receiver.AddFunction(Function("good"));
    ASSERT_TRUE(receiver.Start());
    notify.Press(0x34);
    EXPECT_EQ(log, std::vector<std::string>{"good:4"});
}

TEST_F(HotKeyReceiverTest, APressAfterTheReceiverIsGoneDoesNothing) {
    {
        // The inner scope ends this receiver while notify, a member of the fixture, lives on and
        // can still be pressed.
        HotKeyReceiverWin shortLived([this] { return &notify; });
        Configure(shortLived);
        shortLived.AddFunction(Function("f"));
        ASSERT_TRUE(shortLived.Start());
    }
    notify.Press(0x31);  // the component keeps the callback for the process's life
    EXPECT_TRUE(log.empty());
}

}  // namespace
