#include "hot_key_listener.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
// After GoogleTest, whose names X11's macros would clash with.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "desktop_rig/rig_process.h"
#include "vorn/application/log_hook.h"
#include "vorn/desktop/display_watch.h"
#include "vorn/desktop/input.h"
#include "vorn/system_notify/system_notifier.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/quiet_display.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/thread/thread_name.h"
#include "vorn/update_server/log_capture.h"

namespace Vorn {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kCtrlAltShift = 7;

// Presses Ctrl+Alt+Shift+key as another X client would (a connection of a thread of its own).
void PressChord(uint32_t key) {
    std::thread sender([key] {
        Desktop::SendKeys({{0x11, false},
                           {0x12, false},
                           {0x10, false},
                           {key, false},
                           {key, true},
                           {0x10, true},
                           {0x12, true},
                           {0x11, true}});
    });
    sender.join();
}

void PressKey(uint32_t key) {
    std::thread sender([key] { Desktop::SendKeys({{key, false}, {key, true}}); });
    sender.join();
}

// Until the listener has grabbed Ctrl+Alt+Shift+digit on the display, for each digit: chords are
// grabbed on the listener's connection thread, after Register returned.
bool WaitUntilGrabbed(const Testing::LogCapture& log, const std::string& display,
                      std::initializer_list<uint32_t> digits) {
    return Testing::Eventually([&] {
        for (const uint32_t digit : digits) {
            std::ostringstream text;
            text << "hot key " << kCtrlAltShift << "+0x" << std::hex << digit
                 << " is grabbed on the desktop " << display;
            if (!log.Has(LogInfo, text.str())) {
                return false;
            }
        }
        return true;
    });
}

// What the callbacks saw: the chord's index and the thread it ran on.
class Presses {
public:
    std::function<void()> For(int index) {
        return [this, index] {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back(index);
            threads_.push_back(CurrentThreadName());
        };
    }
    bool WaitFor(std::size_t count, std::chrono::milliseconds limit = 20s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (Seen().size() < count) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    std::vector<int> Seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    std::vector<std::string> Threads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }

private:
    std::mutex mutex_;
    std::vector<int> seen_;
    std::vector<std::string> threads_;
};

class HotKeys : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server_.Running()) {
            GTEST_SKIP() << "no private X server: " << server_.Problem();
        }
        setenv("VORN_DESKTOP_DISPLAY", server_.Display().c_str(), 1);
    }
    DesktopRig::XvfbServer server_;
    Testing::LogCapture log_;
};

TEST_F(HotKeys, EachChordReachesItsCallbackOnTheListenersThread) {
    HotKeyListener listener;
    Presses presses;
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(listener.Register(kCtrlAltShift, 0x31 + i, presses.For(i))) << i;
    }
    ASSERT_TRUE(WaitUntilGrabbed(log_, server_.Display(), {0x31, 0x32, 0x33, 0x34, 0x35, 0x36}));
    for (int i : {0, 1, 2, 3, 4, 5, 2}) {
        PressChord(0x31 + i);
    }
    ASSERT_TRUE(presses.WaitFor(7));
    EXPECT_EQ(presses.Seen(), (std::vector<int>{0, 1, 2, 3, 4, 5, 2}));
    for (const auto& thread : presses.Threads()) {
        EXPECT_EQ(thread, "HotKeyListener");
    }
    // Caps Lock on does not hide the chord; the digit alone is no chord.
    PressKey(0x14);
    PressChord(0x34);
    PressKey(0x14);
    PressKey(0x34);
    PressChord(0x35);
    ASSERT_TRUE(presses.WaitFor(9));
    EXPECT_EQ(presses.Seen(), (std::vector<int>{0, 1, 2, 3, 4, 5, 2, 3, 4}));
}

// Chords that mean nothing on a desktop, or that are registered already, are refused; one that
// another program holds is registered, but its presses stay the other program's.
TEST_F(HotKeys, ChordsThatCannotBeGrabbedAreRefusedAndThoseHeldElsewhereStayThere) {
    DesktopRig::RigProcess other({DesktopRig::RigProgram("vorn_x_recorder")},
                                 {"DISPLAY=" + server_.Display()});
    ASSERT_FALSE(other.TakeLine("ready ").empty());
    other.WriteLine("grab 1");
    ASSERT_EQ(other.TakeLine("grabbed "), "grabbed 0");

    HotKeyListener listener;
    Presses presses;
    EXPECT_TRUE(listener.Register(kCtrlAltShift, 0x31, presses.For(1)));   // held by the other
    EXPECT_FALSE(listener.Register(16, 0x32, presses.For(2)));             // no such modifier
    EXPECT_FALSE(listener.Register(kCtrlAltShift, 0x07, presses.For(2)));  // no such key
    ASSERT_TRUE(listener.Register(kCtrlAltShift, 0x32, presses.For(2)));
    EXPECT_FALSE(listener.Register(kCtrlAltShift, 0x32, presses.For(3)));  // registered already

    ASSERT_TRUE(WaitUntilGrabbed(log_, server_.Display(), {0x32}));
    PressChord(0x31);
    PressChord(0x32);
    ASSERT_TRUE(presses.WaitFor(1));
    EXPECT_EQ(presses.Seen(), std::vector<int>{2});
}

// The display the listener is pointed at, changed by the test while the listener's thread looks
// it up (the environment may not change under a reading thread).
class SwitchableDisplay {
public:
    void Set(const std::string& display, std::optional<uint32_t> user = std::nullopt) {
        std::lock_guard<std::mutex> lock(mutex_);
        display_ = display;
        user_ = user;
    }
    std::optional<Vorn::Desktop::DisplayTarget> Find() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (display_.empty()) {
            return std::nullopt;
        }
        return Vorn::Desktop::DisplayTarget{display_, "", user_};
    }

private:
    std::mutex mutex_;
    std::string display_;
    std::optional<uint32_t> user_;
};

// Presses the chord on the test's display until its callback has run `count` times.
bool PressUntilSeen(Presses& presses, uint32_t digit, std::size_t count) {
    for (int attempt = 0; attempt < 400 && presses.Seen().size() < count; ++attempt) {
        PressChord(digit);
        presses.WaitFor(count, 50ms);
    }
    return presses.Seen().size() >= count;
}

constexpr uint32_t kLastUser = 65534;
constexpr uint32_t kNextUser = 1;

// A finder of one display, reached with the program's own authority file.
HotKeyListener::DisplayFinder At(const std::string& display) {
    return [display] { return Desktop::DisplayTarget{display, "", std::nullopt}; };
}

// What the display of the desktop's last user does.
enum class LastDisplay {
    NeverAnswers,  // takes connections and never answers
    AnswersOnce,   // begins to answer the first connection, and says no more
    Serves,        // a working display that keeps running
};

std::string Describe(LastDisplay last) {
    switch (last) {
        case LastDisplay::NeverAnswers:
            return "never answers";
        case LastDisplay::AnswersOnce:
            return "answers once";
        case LastDisplay::Serves:
            return "serves";
    }
    return {};
}

// The last user's display, as the case has it, while the object lives, and the desktop that is
// that user's until the test says otherwise.
class LastUsersDisplay {
public:
    explicit LastUsersDisplay(LastDisplay last) {
        if (last == LastDisplay::Serves) {
            running_.emplace();
            name_ = running_->Running() ? running_->Display() : "";
        } else {
            quiet_.emplace(last == LastDisplay::NeverAnswers
                               ? Testing::QuietDisplay::Manner::NeverAnswers
                               : Testing::QuietDisplay::Manner::AnswersOnce);
            name_ = quiet_->Name();
        }
        desktop_.Set(name_, kLastUser);
    }
    const std::string& Name() const { return name_; }
    HotKeyListener::DisplayFinder Finder() {
        return [this] { return desktop_.Find(); };
    }
    // The desktop becomes the next user's, on the test's display.
    void HandOver(const std::string& display) { desktop_.Set(display, kNextUser); }
    // Until the listener is on it: its chord grabbed there, or its connection waiting there.
    bool WaitUntilTaken(const Testing::LogCapture& log, uint32_t digit) {
        if (running_) {
            return WaitUntilGrabbed(log, name_, {digit});
        }
        return Testing::Eventually([&] { return quiet_->Connections() >= 1; });
    }

private:
    std::string name_;
    std::optional<Testing::QuietDisplay> quiet_;
    std::optional<DesktopRig::XvfbServer> running_;
    SwitchableDisplay desktop_;
};

TEST_F(HotKeys, ChordsFollowTheDesktopWhenItComesLaterOrIsReplaced) {
    SwitchableDisplay listenerDisplay;
    HotKeyListener listener(50ms, [&] { return listenerDisplay.Find(); });
    Presses presses;
    EXPECT_TRUE(listener.Register(kCtrlAltShift, 0x36, presses.For(6)));

    listenerDisplay.Set(server_.Display());
    ASSERT_TRUE(PressUntilSeen(presses, 0x36, 1));

    // The session ends and a new one starts on another display.
    DesktopRig::XvfbServer next;
    ASSERT_TRUE(next.Running()) << next.Problem();
    setenv("VORN_DESKTOP_DISPLAY", next.Display().c_str(), 1);  // where the chord is pressed
    listenerDisplay.Set(next.Display());
    server_.Stop();
    ASSERT_TRUE(PressUntilSeen(presses, 0x36, 2));
}

// A display of the desktop's user that takes the connection and never answers, or begins to
// answer and says no more, holds neither the registrations nor the stop.
TEST_F(HotKeys, AQuietDisplayHoldsNeitherTheRegistrationsNorTheStop) {
    for (const LastDisplay last : {LastDisplay::NeverAnswers, LastDisplay::AnswersOnce}) {
        SCOPED_TRACE(Describe(last));
        LastUsersDisplay display(last);
        ASSERT_FALSE(display.Name().empty());
        HotKeyListener listener(50ms, display.Finder());
        Presses presses;
        for (uint32_t digit = 0x31; digit <= 0x36; ++digit) {
            EXPECT_TRUE(listener.Register(kCtrlAltShift, digit, presses.For(digit - 0x30)));
        }
        ASSERT_TRUE(display.WaitUntilTaken(log_, 0x31));
        auto stopped = std::async(std::launch::async, [&] { listener.Stop(); });
        EXPECT_EQ(stopped.wait_for(5s), std::future_status::ready);
    }
}

// The threads of the hot keys' own end at the stop: a callback that still runs when Stop comes
// (longer than a stop used to wait) has returned when Stop returns, and no other runs after it.
TEST_F(HotKeys, StopEndsEveryThreadItStartedAfterTheCallbackThatRuns) {
    auto listener = std::make_unique<HotKeyListener>();
    std::atomic<bool> began{false}, ended{false};
    std::atomic<int> runs{0};
    ASSERT_TRUE(listener->Register(kCtrlAltShift, 0x37, [&] {
        ++runs;
        began = true;
        std::this_thread::sleep_for(1500ms);
        ended = true;
    }));
    ASSERT_TRUE(WaitUntilGrabbed(log_, server_.Display(), {0x37}));
    PressChord(0x37);
    PressChord(0x37);  // waits behind the first, and is dropped at the stop
    ASSERT_TRUE(Testing::Eventually([&] { return began.load(); }));
    auto stopped = std::async(std::launch::async, [&] { listener->Stop(); });
    ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(ended);
    listener.reset();
    std::this_thread::sleep_for(200ms);  // room for a callback that should not come
    EXPECT_EQ(runs, 1);
}

// A display whose server keeps the connection waiting for longer than the answer limit is left,
// and tried again after the reconnect interval: no connection waits for it for good.
TEST_F(HotKeys, ADisplayThatKeepsTheConnectionWaitingIsLeftAndTriedAgain) {
    Testing::QuietDisplay quiet;
    ASSERT_FALSE(quiet.Name().empty());
    HotKeyListener listener(20ms, At(quiet.Name()), nullptr, 100ms);
    Presses presses;
    ASSERT_TRUE(listener.Register(kCtrlAltShift, 0x31, presses.For(1)));
    EXPECT_TRUE(Testing::Eventually([&] { return quiet.Connections() >= 2; }));
    EXPECT_TRUE(log_.Has(LogFailure, "the display " + quiet.Name() + " has not answered"));
}

// A served display whose server stops answering (here, when a chord is registered) is left
// after the answer limit, and served again once it answers.
TEST_F(HotKeys, ADisplayThatStopsAnsweringIsLeftAndServedAgainOnceItAnswers) {
    HotKeyListener listener(20ms, At(server_.Display()), nullptr, 200ms);
    Presses presses;
    ASSERT_TRUE(listener.Register(kCtrlAltShift, 0x31, presses.For(1)));
    ASSERT_TRUE(WaitUntilGrabbed(log_, server_.Display(), {0x31}));
    server_.Pause();
    ASSERT_TRUE(listener.Register(kCtrlAltShift, 0x32, presses.For(2)));
    const bool left = Testing::Eventually([&] {
        return log_.Has(LogFailure, "the display " + server_.Display() + " has not answered");
    });
    server_.Resume();
    EXPECT_TRUE(left);
    EXPECT_TRUE(PressUntilSeen(presses, 0x32, 1));
}

// The desktop becomes another user's, on a display of its own, whatever the last user's display
// does: the chords come to the new one.
TEST_F(HotKeys, ANewDesktopUserGetsTheChordsWhateverTheLastOnesDisplayDoes) {
    for (const LastDisplay last :
         {LastDisplay::NeverAnswers, LastDisplay::AnswersOnce, LastDisplay::Serves}) {
        SCOPED_TRACE(Describe(last));
        LastUsersDisplay display(last);
        ASSERT_FALSE(display.Name().empty());
        HotKeyListener listener(50ms, display.Finder());
        Presses presses;
        ASSERT_TRUE(listener.Register(kCtrlAltShift, 0x35, presses.For(5)));
        ASSERT_TRUE(display.WaitUntilTaken(log_, 0x35));

        display.HandOver(server_.Display());  // where PressChord presses
        EXPECT_TRUE(PressUntilSeen(presses, 0x35, 1));
        listener.Stop();
    }
}

// A press is carried out for the desktop it was pressed on, or dropped. Presses that wait behind
// a callback a stalled display holds up are dropped once the desktop is another user's by their
// turn, on the same display too; the next user's own presses run. The waiting presses went to the
// last user's connection, which the listener leaves before it serves the next user, so once a
// press of the next user's has run, every earlier one has had its turn.
TEST_F(HotKeys, APressWaitingWhileTheDesktopChangesHandsIsDropped) {
    SwitchableDisplay desktop;
    desktop.Set(server_.Display(), kLastUser);
    HotKeyListener listener(50ms, [&] { return desktop.Find(); });
    Presses presses;
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> began{false};
    const auto record = presses.For(3);
    ASSERT_TRUE(listener.Register(kCtrlAltShift, 0x33, [&, released] {
        record();
        began = true;
        released.wait_for(20s);  // a desktop action that waits for a stalled display
    }));
    ASSERT_TRUE(listener.Register(kCtrlAltShift, 0x34, presses.For(4)));
    ASSERT_TRUE(listener.Register(kCtrlAltShift, 0x35, presses.For(5)));
    ASSERT_TRUE(WaitUntilGrabbed(log_, server_.Display(), {0x33, 0x34, 0x35}));

    PressChord(0x33);
    ASSERT_TRUE(Testing::Eventually([&] { return began.load(); }));
    PressChord(0x34);
    PressChord(0x34);
    desktop.Set(server_.Display(), kNextUser);
    release.set_value();

    ASSERT_TRUE(PressUntilSeen(presses, 0x35, 2));
    const auto seen = presses.Seen();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 4), 0) << "a press of the last user's ran";
    EXPECT_EQ(seen.front(), 3);
    EXPECT_EQ(seen.back(), 5);
    listener.Stop();
}

// A login session's file ("session") and the folder of display sockets ("sockets") in a temporary
// folder, watched by the listener's display watches instead of the machine's places.
class WatchedPlaces {
public:
    WatchedPlaces() { folder_.MakeFolders("sockets"); }
    HotKeyListener::DisplayWatchMaker Watches() const {
        const Desktop::DisplayWatch::Places places = {
            folder_.Path("sockets"), {}, {folder_.Path("session")}, [] { return false; }};
        return [places] { return std::make_unique<Desktop::DisplayWatch>(places); };
    }
    bool Has(const std::string& name) const {
        return access(folder_.Path(name).c_str(), F_OK) == 0;
    }
    void Make(const std::string& name) const { folder_.Write(name, ""); }

private:
    Testing::TempFolder folder_;
};

// Without a display the listener looks again when a session or the display's socket appears, not
// after a reconnect interval (a day here). The display is found once its session file is made,
// and reached once its socket is made.
TEST_F(HotKeys, ADesktopThatAppearsIsNoticedWithoutLookingAgainAndAgain) {
    WatchedPlaces places;
    const auto find = [&]() -> std::optional<Desktop::DisplayTarget> {
        if (!places.Has("session")) {
            return std::nullopt;
        }
        // The socket stands for the real server's: unreachable until it exists.
        return Desktop::DisplayTarget{places.Has("sockets/X65000") ? server_.Display() : ":65000",
                                      "", std::nullopt};
    };
    HotKeyListener listener(24h, find, places.Watches());
    Presses presses;
    EXPECT_TRUE(listener.Register(kCtrlAltShift, 0x33, presses.For(3)));

    places.Make("session");         // a session appears; its display is not up yet
    places.Make("sockets/X65000");  // the display's socket appears
    // Pressed once the chord is grabbed: the callback runs on a thread of its own, so a press
    // repeated until one is heard could be heard twice.
    ASSERT_TRUE(WaitUntilGrabbed(log_, server_.Display(), {0x33}));
    PressChord(0x33);
    ASSERT_TRUE(presses.WaitFor(1));
    EXPECT_EQ(presses.Seen(), std::vector<int>{3});
}

// The display's server makes its socket after the listener's look found the display unreachable
// but before the listener watches the socket: the listener looks again at once instead of after
// the reconnect interval (a day here).
TEST_F(HotKeys, ASocketMadeBetweenTheLookAndTheWatchIsLookedAtAgainAtOnce) {
    WatchedPlaces places;
    const auto find = [&]() -> std::optional<Desktop::DisplayTarget> {
        if (places.Has("sockets/X65000")) {
            return Desktop::DisplayTarget{server_.Display(), "", std::nullopt};
        }
        places.Make("sockets/X65000");  // just after this look, as the server starts
        return Desktop::DisplayTarget{":65000", "", std::nullopt};
    };
    HotKeyListener listener(24h, find, places.Watches());
    Presses presses;
    ASSERT_TRUE(listener.Register(kCtrlAltShift, 0x34, presses.For(4)));
    ASSERT_TRUE(WaitUntilGrabbed(log_, server_.Display(), {0x34}));
    PressChord(0x34);
    ASSERT_TRUE(presses.WaitFor(1));
    EXPECT_EQ(presses.Seen(), std::vector<int>{4});
}

// A listener without a desktop, counting its looks for one; its watches, if any, look at
// `places_`.
class HotKeyListenerWithoutDesktop : public ::testing::Test {
protected:
    int Looks() const { return looks_.load(); }
    HotKeyListener::DisplayFinder Finding(std::optional<Desktop::DisplayTarget> target) {
        return [this, target] {
            ++looks_;
            return target;
        };
    }
    WatchedPlaces places_;
    Presses presses_;

private:
    std::atomic<int> looks_{0};
};

// Registrations neither wait for a desktop nor make the listener look for one again: where the
// watch would tell of a desktop appearing, the one look at the start is all (the chords are
// grabbed once a desktop appears).
TEST_F(HotKeyListenerWithoutDesktop, RegistrationsDoNotLookForTheDesktopAgain) {
    HotKeyListener listener(24h, Finding(std::nullopt), places_.Watches());
    for (uint32_t key = 0x31; key <= 0x36; ++key) {
        EXPECT_TRUE(listener.Register(kCtrlAltShift, key, presses_.For(static_cast<int>(key))));
    }
    ASSERT_TRUE(Testing::Eventually([&] { return Looks() >= 1; }));
    std::this_thread::sleep_for(200ms);  // room for looks that should not come
    EXPECT_EQ(Looks(), 1);
}

// Where nothing tells of a desktop appearing, the listener looks for one every reconnect
// interval.
TEST_F(HotKeyListenerWithoutDesktop, WithoutAWatchItLooksEveryInterval) {
    HotKeyListener listener(20ms, Finding(std::nullopt));
    EXPECT_TRUE(listener.Register(kCtrlAltShift, 0x31, presses_.For(1)));
    EXPECT_TRUE(Testing::Eventually([&] { return Looks() >= 3; }));
}

// A socket that is there before the listener looks, its server refusing, is looked at once more
// when the watch finds it, and from then on after the reconnect interval (a day here): not again
// and again.
TEST_F(HotKeyListenerWithoutDesktop, ASocketWhoseServerRefusesIsLookedAtOnceMore) {
    places_.Make("sockets/X65000");
    HotKeyListener listener(24h, Finding(Desktop::DisplayTarget{":65000", "", std::nullopt}),
                            places_.Watches());
    EXPECT_TRUE(listener.Register(kCtrlAltShift, 0x31, presses_.For(1)));
    ASSERT_TRUE(Testing::Eventually([&] { return Looks() >= 2; }));
    std::this_thread::sleep_for(200ms);  // room for looks that should not come
    EXPECT_EQ(Looks(), 2);
}

TEST(DisplayWatch, TellsTheLocalSocketOfADisplay) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {":0", "/s/X0"},     {":12.1", "/s/X12"}, {"unix:3", "/s/X3"}, {"host:0", ""},
        {"localhost:1", ""}, {":", ""},           {":1x", ""},         {"0", ""}};
    for (const auto& [display, socket] : cases) {
        EXPECT_EQ(Desktop::LocalSocketOf(display, "/s"), socket) << display;
    }
}

// Moves the digit 1 to a key that had no symbol, as a new keyboard layout may.
bool MoveDigitOneToAnotherKey(const std::string& displayName) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return false;
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes(display, &minCode, &maxCode);
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(minCode), maxCode - minCode + 1,
                                      &perCode);
    const KeyCode old = XKeysymToKeycode(display, XK_1);
    int spare = 0;
    for (int code = maxCode; code >= minCode && spare == 0; --code) {
        if (map[(code - minCode) * perCode] == NoSymbol)
            spare = code;
    }
    XFree(map);
    if (spare == 0 || old == 0) {
        XCloseDisplay(display);
        return false;
    }
    KeySym none[] = {NoSymbol, NoSymbol};
    KeySym one[] = {XK_1, XK_exclam};
    XChangeKeyboardMapping(display, old, 2, none, 1);
    XChangeKeyboardMapping(display, spare, 2, one, 1);
    XSync(display, False);
    const bool moved = XKeysymToKeycode(display, XK_1) != old;
    XCloseDisplay(display);
    return moved;
}

TEST_F(HotKeys, AChangedKeyboardIsFollowed) {
    HotKeyListener listener;
    Presses presses;
    ASSERT_TRUE(listener.Register(kCtrlAltShift, 0x31, presses.For(1)));
    ASSERT_TRUE(WaitUntilGrabbed(log_, server_.Display(), {0x31}));
    ASSERT_TRUE(MoveDigitOneToAnotherKey(server_.Display()));
    for (int attempt = 0; attempt < 400 && presses.Seen().empty(); ++attempt) {
        PressChord(0x31);  // on the digit's new key
        presses.WaitFor(1, 50ms);
    }
    ASSERT_FALSE(presses.Seen().empty());
    EXPECT_EQ(presses.Seen().front(), 1);
}

TEST_F(HotKeys, SystemNotifierOffersThemThroughItsInterface) {
    SystemNotifier notifier(nullptr);
    std::atomic<int> pressed{0};
    std::function<void()> onPress = [&] { ++pressed; };
    ASSERT_TRUE(notifier.AddHotKeyCallback(kCtrlAltShift, 0x33, onPress));
    ASSERT_TRUE(WaitUntilGrabbed(log_, server_.Display(), {0x33}));
    PressChord(0x33);
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (pressed == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(pressed, 1);
    notifier.Stop();  // releases the grab: another program may take the chord now
    DesktopRig::RigProcess other({DesktopRig::RigProgram("vorn_x_recorder")},
                                 {"DISPLAY=" + server_.Display()});
    ASSERT_FALSE(other.TakeLine("ready ").empty());
    other.WriteLine("grab 3");
    EXPECT_EQ(other.TakeLine("grabbed "), "grabbed 0");
}

}  // namespace
}  // namespace Vorn
