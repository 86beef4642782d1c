// The hot keys end to end: the notification side (HotKeyHelper) starts the desktop helper
// (vorn_desktop_helper --hot-keys, deployed beside this program) for the desktop's user as the
// test names it, the helper grabs the chords on a private X display, and the test presses them
// there with XTest, as another client would.
#include "hot_key_helper.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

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
#include <vector>

#include "desktop_rig/rig_process.h"
#include "vorn/application/log_hook.h"
#include "vorn/process/session_user.h"
#include "vorn/system/acting_account.h"
#include "vorn/system_notify/system_notifier.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/process_figures.h"
#include "vorn/test_support/quiet_display.h"
#include "vorn/test_support/scripted_display.h"
#include "vorn/test_support/throwaway_account.h"
#include "vorn/thread/thread_name.h"
#include "vorn/update_server/log_capture.h"

// After GoogleTest and the headers above, whose names X11's macros would clash with.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace Vorn {
namespace {

using namespace std::chrono_literals;
using Testing::Eventually;

constexpr uint32_t kCtrlAltShift = 7;

// Presses the keys on the display, the modifiers first, and lets them go in the other order.
void Type(const std::string& displayName, const std::vector<KeySym>& keys) {
    Display* display = XOpenDisplay(displayName.c_str());
    ASSERT_NE(display, nullptr) << displayName;
    for (const KeySym key : keys) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
    }
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *key), False, CurrentTime);
    }
    XSync(display, False);
    XCloseDisplay(display);
}

// Ctrl+Alt+Shift+digit; the digits' virtual keys are their keysyms.
void PressChord(const std::string& display, uint32_t digit) {
    Type(display, {XK_Control_L, XK_Alt_L, XK_Shift_L, static_cast<KeySym>(digit)});
}

// What the callbacks saw: the chord's index and the thread it ran on.
class Presses {
public:
    std::function<void()> For(int index) {
        return [this, index] {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back(index);
            threads_.push_back(CurrentThreadName());
            accounts_.push_back(ActingAccount::Current());
        };
    }
    bool WaitFor(std::size_t count, std::chrono::milliseconds limit = 20s) {
        return Eventually([&] { return Seen().size() >= count; }, limit);
    }
    std::vector<int> Seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    std::vector<std::string> Threads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }
    // The account each callback acted for (ActingAccount).
    std::vector<std::optional<std::uint32_t>> Accounts() {
        std::lock_guard<std::mutex> lock(mutex_);
        return accounts_;
    }

private:
    std::mutex mutex_;
    std::vector<int> seen_;
    std::vector<std::string> threads_;
    std::vector<std::optional<std::uint32_t>> accounts_;
};

// Presses the chord on the display until its callback has run `count` times: for a chord whose
// grab nothing announces (one registered after the helper listened, one on a display that came
// back).
bool PressUntilSeen(const std::string& display, Presses& presses, uint32_t digit,
                    std::size_t count) {
    for (int attempt = 0; attempt < 400 && presses.Seen().size() < count; ++attempt) {
        PressChord(display, digit);
        presses.WaitFor(count, 50ms);
    }
    return presses.Seen().size() >= count;
}

// Whose the desktop is and its display, as the test says: the program's lookup of the desktop's
// user (Processes::SetSessionUserLookup), which the hot keys follow. Made before, and gone after,
// the hot keys that ask it.
class TestDesktop {
public:
    TestDesktop() {
        Processes::SetSessionUserLookup([this] { return Current(); });
    }
    ~TestDesktop() { Processes::SetSessionUserLookup({}); }
    void Set(uid_t uid, const std::string& display) {
        std::lock_guard<std::mutex> lock(mutex_);
        uid_ = uid;
        display_ = display;
    }
    void Clear() { Set(0, ""); }

private:
    std::optional<Processes::SessionUser> Current() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (display_.empty()) {
            return std::nullopt;
        }
        return Processes::DescribeUser(uid_, {"DISPLAY=" + display_});
    }

    std::mutex mutex_;
    uid_t uid_ = 0;
    std::string display_;
};

// A file of /proc, empty when it cannot be read: its process may end while it is read.
std::string ProcText(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    for (ssize_t got; fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    if (fd >= 0) {
        close(fd);
    }
    return text;
}

// The hot keys' helpers this program runs now, by process id and account.
struct RunningHelper {
    pid_t pid = 0;
    uid_t uid = 0;
};
std::vector<RunningHelper> RunningHelpers() {
    std::vector<RunningHelper> helpers;
    DIR* folder = opendir("/proc");
    while (dirent* entry = folder ? readdir(folder) : nullptr) {
        const std::string name = entry->d_name;
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;  // not a process
        }
        const std::string base = "/proc/" + name;
        const std::string text = ProcText(base + "/stat");
        const auto nameStart = text.find('('), nameEnd = text.rfind(')');
        if (nameStart == std::string::npos || nameEnd == std::string::npos ||
            text.substr(nameStart + 1, nameEnd - nameStart - 1) != "vorn_desktop_he") {
            continue;
        }
        std::istringstream fields(text.substr(nameEnd + 1));
        char state = 0;
        pid_t parent = 0;
        fields >> state >> parent;
        std::istringstream status(ProcText(base + "/status"));
        std::optional<uid_t> uid;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("Uid:", 0) == 0) {
                uid = static_cast<uid_t>(std::stoul(line.substr(4)));
            }
        }
        if (parent == getpid() && state != 'Z' && uid) {
            helpers.push_back({static_cast<pid_t>(std::stol(name)), *uid});
        }
    }
    if (folder) {
        closedir(folder);
    }
    return helpers;
}

// Names of this process's threads now.
std::vector<std::string> ThreadNames() {
    std::vector<std::string> names;
    DIR* folder = opendir("/proc/self/task");
    while (dirent* entry = folder ? readdir(folder) : nullptr) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::istringstream comm(
            ProcText(std::string("/proc/self/task/") + entry->d_name + "/comm"));
        std::string name;
        if (std::getline(comm, name)) {
            names.push_back(name);
        }
    }
    if (folder) {
        closedir(folder);
    }
    return names;
}

std::size_t CountRecords(const Testing::LogCapture& log, const std::string& text) {
    const auto records = log.Records();
    return static_cast<std::size_t>(std::count_if(
        records.begin(), records.end(),
        [&](const std::string& record) { return record.find(text) != std::string::npos; }));
}

// The helper's line once it listens on the display with all of `count` chords grabbed.
std::string Listening(const std::string& display, std::size_t count) {
    return "hot keys listen on the desktop " + display + " (" + std::to_string(count) + " of " +
           std::to_string(count) + " grabbed)";
}

class HotKeys : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server_.Running()) {
            GTEST_SKIP() << "no private X server: " << server_.Problem();
        }
        desktop_.Set(getuid(), server_.Display());
    }
    bool WaitUntilListening(std::size_t count) {
        return Eventually([&] { return log_.Has(LogInfo, Listening(server_.Display(), count)); });
    }

    TestDesktop desktop_;
    DesktopRig::XvfbServer server_;
    Testing::LogCapture log_;
};

TEST_F(HotKeys, EachChordReachesItsCallbackOnceOnTheCallbacksThread) {
    HotKeyHelper hotKeys;
    Presses presses;
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(hotKeys.Register(kCtrlAltShift, 0x31 + i, presses.For(i))) << i;
    }
    ASSERT_TRUE(WaitUntilListening(6));
    for (int i : {0, 1, 2, 3, 4, 5, 2}) {
        PressChord(server_.Display(), 0x31 + i);
    }
    ASSERT_TRUE(presses.WaitFor(7));
    EXPECT_EQ(presses.Seen(), (std::vector<int>{0, 1, 2, 3, 4, 5, 2}));
    for (const auto& thread : presses.Threads()) {
        EXPECT_EQ(thread, "HotKeyListener");
    }
    // What a callback asks of the desktop is asked for the pressing account alone.
    for (const auto& account : presses.Accounts()) {
        EXPECT_EQ(account, std::optional<std::uint32_t>(getuid()));
    }
    // Caps Lock on does not hide the chord; the digit alone is no chord.
    Type(server_.Display(), {XK_Caps_Lock});
    PressChord(server_.Display(), 0x34);
    Type(server_.Display(), {XK_Caps_Lock});
    Type(server_.Display(), {XK_4});
    PressChord(server_.Display(), 0x35);
    ASSERT_TRUE(presses.WaitFor(9));
    std::this_thread::sleep_for(200ms);  // room for a press that should not come
    EXPECT_EQ(presses.Seen(), (std::vector<int>{0, 1, 2, 3, 4, 5, 2, 3, 4}));
}

// Chords that mean nothing on a desktop, or that are registered already, are refused; one that
// another program holds is registered, logged once, and its presses stay the other program's.
// A chord registered once the helper listens is grabbed too.
TEST_F(HotKeys, ChordsAreGrabbedAsTheyComeAndThoseHeldElsewhereStayThere) {
    DesktopRig::RigProcess other({DesktopRig::RigProgram("vorn_x_recorder")},
                                 {"DISPLAY=" + server_.Display()});
    ASSERT_FALSE(other.TakeLine("ready ").empty());
    other.WriteLine("grab 1");
    ASSERT_EQ(other.TakeLine("grabbed "), "grabbed 0");

    HotKeyHelper hotKeys;
    Presses presses;
    EXPECT_TRUE(hotKeys.Register(kCtrlAltShift, 0x31, presses.For(1)));   // held by the other
    EXPECT_FALSE(hotKeys.Register(16, 0x32, presses.For(2)));             // no such modifier
    EXPECT_FALSE(hotKeys.Register(kCtrlAltShift, 0x07, presses.For(2)));  // no such key
    ASSERT_TRUE(hotKeys.Register(kCtrlAltShift, 0x32, presses.For(2)));
    EXPECT_FALSE(hotKeys.Register(kCtrlAltShift, 0x32, presses.For(3)));  // registered already
    ASSERT_TRUE(Eventually([&] {
        return log_.Has(
            LogInfo, "hot keys listen on the desktop " + server_.Display() + " (1 of 2 grabbed)");
    }));
    EXPECT_TRUE(log_.Has(LogFailure, "hot key 7+0x31 is held by another program"));

    ASSERT_TRUE(hotKeys.Register(kCtrlAltShift, 0x33, presses.For(3)));
    ASSERT_TRUE(PressUntilSeen(server_.Display(), presses, 0x33, 1));
    PressChord(server_.Display(), 0x31);
    EXPECT_EQ(other.TakeLine("key down 1"), "key down 1");  // the other program's press
    PressChord(server_.Display(), 0x32);
    ASSERT_TRUE(presses.WaitFor(2));
    std::this_thread::sleep_for(200ms);  // room for a press that should not come
    const auto seen = presses.Seen();
    EXPECT_EQ(seen.back(), 2);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 0);
    EXPECT_EQ(CountRecords(log_, "7+0x31 is held by another program"), 1u);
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
    HotKeyHelper hotKeys;
    Presses presses;
    ASSERT_TRUE(hotKeys.Register(kCtrlAltShift, 0x31, presses.For(1)));
    ASSERT_TRUE(WaitUntilListening(1));
    ASSERT_TRUE(MoveDigitOneToAnotherKey(server_.Display()));
    ASSERT_TRUE(PressUntilSeen(server_.Display(), presses, 0x31, 1));  // on the digit's new key
    EXPECT_EQ(presses.Seen().front(), 1);
}

// A private X server on a number of its own, far above those Xvfb picks for itself
// (XvfbServer's), so that no other test's server takes the number while this one is down.
std::unique_ptr<DesktopRig::XvfbServer> ServerOnAHighNumber(int number = -1) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int tried = number >= 0 ? number : 2000 + (getpid() * 7 + attempt * 131) % 30000;
        auto server = std::make_unique<DesktopRig::XvfbServer>(
            "640x480x24", std::vector<std::string>{":" + std::to_string(tried)});
        if (server->Running() || number >= 0) {
            return server;
        }
    }
    return nullptr;
}

// The display goes away and comes back (its server restarted on the same number): the hot keys
// listen there again, and the outage is one line in the log however often they tried meanwhile.
TEST_F(HotKeys, ADisplayThatComesBackIsServedAgainAndItsOutageLoggedOnce) {
    auto server = ServerOnAHighNumber();
    ASSERT_TRUE(server && server->Running());
    const std::string display = server->Display();
    desktop_.Set(getuid(), display);
    HotKeyHelper hotKeys;
    Presses presses;
    ASSERT_TRUE(hotKeys.Register(kCtrlAltShift, 0x32, presses.For(2)));
    ASSERT_TRUE(Eventually([&] { return log_.Has(LogInfo, Listening(display, 1)); }));
    server.reset();
    ASSERT_TRUE(
        Eventually([&] { return log_.Has(LogFailure, "the desktop " + display + " went away"); }));
    std::this_thread::sleep_for(2500ms);  // room for attempts, which are not logged
    server = ServerOnAHighNumber(std::stoi(display.substr(1)));
    ASSERT_TRUE(server->Running()) << server->Problem();
    ASSERT_TRUE(Eventually([&] { return CountRecords(log_, Listening(display, 1)) == 2; }));
    EXPECT_TRUE(PressUntilSeen(display, presses, 0x32, 1));
    EXPECT_EQ(CountRecords(log_, "the desktop " + display + " went away"), 1u);
    EXPECT_EQ(CountRecords(log_, "cannot reach the desktop"), 0u);
}

// A display that lets the helper in and closes the connection at once costs the program and the
// helper next to nothing, and the log a line or two: the helper tries again after a pause that
// grows, not again and again.
TEST_F(HotKeys, ADisplayThatClosesAfterTheHandshakeIsTriedAfterAGrowingPause) {
    Testing::ScriptedDisplay::Script script;
    script.acceptSetup = true;
    script.closeAfterSetup = true;
    Testing::ScriptedDisplay closing(script);
    ASSERT_FALSE(closing.Name().empty());
    desktop_.Set(getuid(), closing.Name());
    HotKeyHelper hotKeys;
    ASSERT_TRUE(hotKeys.Register(kCtrlAltShift, 0x31, [] {}));
    ASSERT_TRUE(
        Eventually([&] { return closing.Connections() >= 1 && !RunningHelpers().empty(); }));
    const pid_t helper = RunningHelpers().front().pid;
    const long before = Testing::CpuTicks(getpid()) + Testing::CpuTicks(helper);
    const std::size_t recordsBefore = log_.Records().size();
    std::this_thread::sleep_for(10s);
    const long ticks = Testing::CpuTicks(getpid()) + Testing::CpuTicks(helper) - before;
    // 5 % of one core over the 10 s: a bound far above a few attempts, far below a busy loop.
    EXPECT_LT(ticks, sysconf(_SC_CLK_TCK) / 2) << "clock ticks used";
    // 0.5 s, then 1, 2, 4 and 8 s between attempts: a handful.
    EXPECT_LE(closing.Connections(), 8u);
    EXPECT_LE(log_.Records().size() - recordsBefore, 10u)
        << ::testing::PrintToString(log_.Records());
    EXPECT_EQ(CountRecords(log_, "cannot reach the desktop " + closing.Name()), 1u);
    EXPECT_EQ(RunningHelpers().size(), 1u) << "the helper itself waits, and is not replaced";
}

// A display of the desktop's user that takes the connection and never answers, or begins to
// answer and says no more, holds neither the registrations nor the stop.
TEST_F(HotKeys, AQuietDisplayHoldsNeitherTheRegistrationsNorTheStop) {
    for (const auto manner : {Testing::QuietDisplay::Manner::NeverAnswers,
                              Testing::QuietDisplay::Manner::AnswersOnce}) {
        SCOPED_TRACE(manner == Testing::QuietDisplay::Manner::NeverAnswers ? "never answers"
                                                                           : "answers once");
        Testing::QuietDisplay quiet(manner);
        ASSERT_FALSE(quiet.Name().empty());
        desktop_.Set(getuid(), quiet.Name());
        HotKeyHelper hotKeys;
        auto registered = std::async(std::launch::async, [&] {
            bool all = true;
            for (uint32_t digit = 0x31; digit <= 0x36; ++digit) {
                all = hotKeys.Register(kCtrlAltShift, digit, [] {}) && all;
                if (digit == 0x31) {  // the others go to a helper that waits on the display
                    Eventually([&] { return quiet.Connections() >= 1; });
                }
            }
            return all;
        });
        ASSERT_EQ(registered.wait_for(20s), std::future_status::ready);
        EXPECT_TRUE(registered.get());
        auto stopped = std::async(std::launch::async, [&] { hotKeys.Stop(); });
        EXPECT_EQ(stopped.wait_for(5s), std::future_status::ready);
        EXPECT_TRUE(Eventually([] { return RunningHelpers().empty(); }));
    }
}

// Stop ends the helper (its grabs go with it) and every thread of the hot keys': a callback
// that still runs when Stop comes has returned when Stop returns, and no other runs after it.
TEST_F(HotKeys, StopEndsTheHelperAndEveryThreadAfterTheCallbackThatRuns) {
    auto hotKeys = std::make_unique<HotKeyHelper>();
    std::atomic<bool> began{false}, ended{false};
    std::atomic<int> runs{0};
    ASSERT_TRUE(hotKeys->Register(kCtrlAltShift, 0x37, [&] {
        ++runs;
        began = true;
        std::this_thread::sleep_for(1500ms);
        ended = true;
    }));
    ASSERT_TRUE(WaitUntilListening(1));
    PressChord(server_.Display(), 0x37);
    PressChord(server_.Display(), 0x37);  // waits behind the first, and is dropped at the stop
    ASSERT_TRUE(Eventually([&] { return began.load(); }));
    auto stopped = std::async(std::launch::async, [&] { hotKeys->Stop(); });
    ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(ended);
    for (const std::string& name : ThreadNames()) {
        EXPECT_NE(name.rfind("HotKey", 0), 0u) << name << " still runs";
    }
    hotKeys.reset();
    std::this_thread::sleep_for(200ms);  // room for a callback that should not come
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(Eventually([] { return RunningHelpers().empty(); }));
    DesktopRig::RigProcess other({DesktopRig::RigProgram("vorn_x_recorder")},
                                 {"DISPLAY=" + server_.Display()});
    ASSERT_FALSE(other.TakeLine("ready ").empty());
    other.WriteLine("grab 7");
    EXPECT_EQ(other.TakeLine("grabbed "), "grabbed 0");
}

TEST_F(HotKeys, SystemNotifierOffersThemThroughItsInterface) {
    SystemNotifier notifier(nullptr);
    std::atomic<int> pressed{0};
    std::function<void()> onPress = [&] { ++pressed; };
    ASSERT_TRUE(notifier.AddHotKeyCallback(kCtrlAltShift, 0x33, onPress));
    ASSERT_TRUE(WaitUntilListening(1));
    PressChord(server_.Display(), 0x33);
    EXPECT_TRUE(Eventually([&] { return pressed == 1; }));
    notifier.Stop();
    EXPECT_TRUE(Eventually([] { return RunningHelpers().empty(); }));
}

// Two throwaway accounts, each the desktop's user in turn; skipped where none can be made.
class HotKeysOfTwoUsers : public HotKeys {
protected:
    void SetUp() override {
        HotKeys::SetUp();
        if (IsSkipped()) {
            return;
        }
        std::string whyNot;
        last_ = Testing::ThrowawayAccount::Create(whyNot);
        next_ = last_ ? Testing::ThrowawayAccount::Create(whyNot) : nullptr;
        if (!next_) {
            GTEST_SKIP() << "no throwaway accounts: " << whyNot;
        }
    }
    bool OnlyHelperIsOf(uid_t uid) {
        return Eventually([&] {
            const auto helpers = RunningHelpers();
            return helpers.size() == 1 && helpers.front().uid == uid;
        });
    }

    std::unique_ptr<Testing::ThrowawayAccount> last_;
    std::unique_ptr<Testing::ThrowawayAccount> next_;
};

// The desktop becomes another account's, on a display of its own, whatever the last user's
// display does: the last user's helper is ended (its grabs with it) and the next user's gets the
// chords on the next user's display.
TEST_F(HotKeysOfTwoUsers, TheNextUsersHelperGrabsTheChordsOnTheNextUsersDisplay) {
    enum class Last { Serves, NeverAnswers, AnswersOnce };
    for (const Last last : {Last::Serves, Last::NeverAnswers, Last::AnswersOnce}) {
        SCOPED_TRACE(static_cast<int>(last));
        std::optional<DesktopRig::XvfbServer> served;
        std::optional<Testing::QuietDisplay> quiet;
        std::string lastDisplay;
        if (last == Last::Serves) {
            lastDisplay = served.emplace().Display();
        } else {
            lastDisplay = quiet
                              .emplace(last == Last::NeverAnswers
                                           ? Testing::QuietDisplay::Manner::NeverAnswers
                                           : Testing::QuietDisplay::Manner::AnswersOnce)
                              .Name();
        }
        ASSERT_FALSE(lastDisplay.empty());
        desktop_.Set(last_->Uid(), lastDisplay);
        HotKeyHelper hotKeys;
        Presses presses;
        ASSERT_TRUE(hotKeys.Register(kCtrlAltShift, 0x35, presses.For(5)));
        if (served) {
            ASSERT_TRUE(Eventually([&] { return log_.Has(LogInfo, Listening(lastDisplay, 1)); }));
        } else {
            ASSERT_TRUE(Eventually([&] { return quiet->Connections() >= 1; }));
        }
        ASSERT_TRUE(OnlyHelperIsOf(last_->Uid()));

        desktop_.Set(next_->Uid(), server_.Display());
        ASSERT_TRUE(OnlyHelperIsOf(next_->Uid()));
        EXPECT_TRUE(PressUntilSeen(server_.Display(), presses, 0x35, 1));
        if (served) {  // the last user's grab went with the last user's helper
            DesktopRig::RigProcess other({DesktopRig::RigProgram("vorn_x_recorder")},
                                         {"DISPLAY=" + lastDisplay});
            ASSERT_FALSE(other.TakeLine("ready ").empty());
            other.WriteLine("grab 5");
            EXPECT_EQ(other.TakeLine("grabbed "), "grabbed 0");
        }
        hotKeys.Stop();
    }
}

// A press is carried out for the account whose helper told it, or dropped. Presses that wait
// behind a callback a stalled display holds up are dropped once the desktop is another
// account's by their turn, on the same display too; the next user's own presses run.
TEST_F(HotKeysOfTwoUsers, APressWaitingWhileTheDesktopChangesHandsIsDropped) {
    desktop_.Set(last_->Uid(), server_.Display());
    HotKeyHelper hotKeys;
    Presses presses;
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> began{false};
    const auto record = presses.For(3);
    ASSERT_TRUE(hotKeys.Register(kCtrlAltShift, 0x33, [&, released] {
        record();
        began = true;
        released.wait_for(20s);  // a desktop action that waits for a stalled display
    }));
    ASSERT_TRUE(hotKeys.Register(kCtrlAltShift, 0x34, presses.For(4)));
    ASSERT_TRUE(hotKeys.Register(kCtrlAltShift, 0x35, presses.For(5)));
    ASSERT_TRUE(WaitUntilListening(3));

    PressChord(server_.Display(), 0x33);
    ASSERT_TRUE(Eventually([&] { return began.load(); }));
    PressChord(server_.Display(), 0x34);
    PressChord(server_.Display(), 0x34);
    const std::string told =
        "hot key 7+0x34 pressed on the desktop of uid " + std::to_string(last_->Uid());
    ASSERT_TRUE(Eventually([&] { return CountRecords(log_, told) == 2; }));
    desktop_.Set(next_->Uid(), server_.Display());
    release.set_value();

    ASSERT_TRUE(OnlyHelperIsOf(next_->Uid()));
    ASSERT_TRUE(PressUntilSeen(server_.Display(), presses, 0x35, 2));
    const auto seen = presses.Seen();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 4), 0) << "a press of the last user's ran";
    EXPECT_EQ(seen.front(), 3);
    EXPECT_EQ(seen.back(), 5);
    EXPECT_EQ(CountRecords(log_, "a hot key pressed on the desktop of uid " +
                                     std::to_string(last_->Uid()) + " is dropped"),
              2u);
    hotKeys.Stop();
}

}  // namespace
}  // namespace Vorn
