#include "hot_key_listener.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
// After GoogleTest, whose names X11's macros would clash with.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "desktop_rig/rig_process.h"
#include "vorn/desktop/display_watch.h"
#include "vorn/desktop/input.h"
#include "vorn/system_notify/system_notifier.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/thread/thread_name.h"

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
};

TEST_F(HotKeys, EachChordReachesItsCallbackOnTheListenersThread) {
    HotKeyListener listener;
    Presses presses;
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(listener.Register(kCtrlAltShift, 0x31 + i, presses.For(i))) << i;
    }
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

TEST_F(HotKeys, ChordsThatCannotOrMayNotBeGrabbedAreRefused) {
    DesktopRig::RigProcess other({DesktopRig::RigProgram("vorn_x_recorder")},
                                 {"DISPLAY=" + server_.Display()});
    ASSERT_FALSE(other.TakeLine("ready ").empty());
    other.WriteLine("grab 1");
    ASSERT_EQ(other.TakeLine("grabbed "), "grabbed 0");

    HotKeyListener listener;
    Presses presses;
    EXPECT_FALSE(listener.Register(kCtrlAltShift, 0x31, presses.For(1)));  // held by the other
    EXPECT_FALSE(listener.Register(16, 0x32, presses.For(2)));             // no such modifier
    EXPECT_FALSE(listener.Register(kCtrlAltShift, 0x07, presses.For(2)));  // no such key
    ASSERT_TRUE(listener.Register(kCtrlAltShift, 0x32, presses.For(2)));
    EXPECT_FALSE(listener.Register(kCtrlAltShift, 0x32, presses.For(3)));  // registered already

    PressChord(0x31);
    PressChord(0x32);
    ASSERT_TRUE(presses.WaitFor(1));
    EXPECT_EQ(presses.Seen(), std::vector<int>{2});
}

// The display the listener is pointed at, changed by the test while the listener's thread looks
// it up (the environment may not change under a reading thread).
class SwitchableDisplay {
public:
    void Set(const std::string& display) {
        std::lock_guard<std::mutex> lock(mutex_);
        display_ = display;
    }
    std::optional<Vorn::Desktop::DisplayTarget> Find() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (display_.empty()) {
            return std::nullopt;
        }
        return Vorn::Desktop::DisplayTarget{display_, "", std::nullopt};
    }

private:
    std::mutex mutex_;
    std::string display_;
};

TEST_F(HotKeys, ChordsFollowTheDesktopWhenItComesLaterOrIsReplaced) {
    SwitchableDisplay listenerDisplay;
    HotKeyListener listener(50ms, [&] { return listenerDisplay.Find(); });
    Presses presses;
    EXPECT_FALSE(listener.Register(kCtrlAltShift, 0x36, presses.For(6)));

    listenerDisplay.Set(server_.Display());
    const auto pressUntilSeen = [&](std::size_t count) {
        for (int attempt = 0; attempt < 400 && presses.Seen().size() < count; ++attempt) {
            PressChord(0x36);
            presses.WaitFor(count, 50ms);
        }
        return presses.Seen().size() >= count;
    };
    ASSERT_TRUE(pressUntilSeen(1));

    // The session ends and a new one starts on another display.
    DesktopRig::XvfbServer next;
    ASSERT_TRUE(next.Running()) << next.Problem();
    setenv("VORN_DESKTOP_DISPLAY", next.Display().c_str(), 1);  // where the chord is pressed
    listenerDisplay.Set(next.Display());
    server_.Stop();
    ASSERT_TRUE(pressUntilSeen(2));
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
    EXPECT_FALSE(listener.Register(kCtrlAltShift, 0x33, presses.For(3)));

    places.Make("session");         // a session appears; its display is not up yet
    places.Make("sockets/X65000");  // the display's socket appears
    for (int attempt = 0; attempt < 400 && presses.Seen().empty(); ++attempt) {
        PressChord(0x33);
        presses.WaitFor(1, 50ms);
    }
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

// Where the watch would tell of a desktop appearing, chords registered while there is none are
// refused without looking for a desktop again for each: the service registers its chords one
// after another at start.
TEST_F(HotKeyListenerWithoutDesktop, RegistrationsDoNotLookForTheDesktopAgain) {
    HotKeyListener listener(24h, Finding(std::nullopt), places_.Watches());
    for (uint32_t key = 0x31; key <= 0x36; ++key) {
        EXPECT_FALSE(listener.Register(kCtrlAltShift, key, presses_.For(static_cast<int>(key))));
    }
    EXPECT_EQ(Looks(), 1);
}

// Where nothing tells of a desktop appearing, each registration is a reason to look once, and
// that look's failure answers it; the listener then sleeps until the next reason (the reconnect
// interval is a day here).
TEST_F(HotKeyListenerWithoutDesktop, WithoutAWatchEachRegistrationIsAnsweredAfterOneLook) {
    HotKeyListener listener(24h, Finding(std::nullopt));
    EXPECT_FALSE(listener.Register(kCtrlAltShift, 0x31, presses_.For(1)));
    EXPECT_EQ(Looks(), 1);
    EXPECT_FALSE(listener.Register(kCtrlAltShift, 0x32, presses_.For(2)));
    EXPECT_EQ(Looks(), 2);
}

// A socket that is there before the listener looks, its server refusing, is looked at once more
// when the watch finds it, and from then on after the reconnect interval (a day here) or, since
// the watch cannot tell when it will let the listener in, at a registration: not again and again.
TEST_F(HotKeyListenerWithoutDesktop, ASocketWhoseServerRefusesIsLookedAtOnceMore) {
    places_.Make("sockets/X65000");
    HotKeyListener listener(24h, Finding(Desktop::DisplayTarget{":65000", "", std::nullopt}),
                            places_.Watches());
    EXPECT_FALSE(listener.Register(kCtrlAltShift, 0x31, presses_.For(1)));
    EXPECT_EQ(Looks(), 2);
    EXPECT_FALSE(listener.Register(kCtrlAltShift, 0x32, presses_.For(2)));
    EXPECT_EQ(Looks(), 3);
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
