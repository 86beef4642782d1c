// The desktop helper on a display that is not there, that closes the helper's connection, that
// halts, and on the next display the user's environment names.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "desktop_fixture.h"
#include "desktop_rig/rig_process.h"
#include "desktop_rig/x_clients.h"
#include "vorn/desktop/cursors.h"
#include "vorn/desktop/desktop_helper.h"
#include "vorn/desktop/desktop_protocol.h"
#include "vorn/desktop/input.h"
#include "vorn/desktop/screen_capture.h"
#include "vorn/desktop/window_actions.h"
#include "vorn/desktop/windows.h"
#include "vorn/process/process_finder.h"
#include "vorn/system/resident_library.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/update_server/log_capture.h"

// Last: Xlib's macros clash with GoogleTest's names.
#include <X11/Xlib.h>

namespace {

// The parent of a process, from its /proc/<pid>/stat; 0 when it cannot be read.
pid_t ParentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const std::size_t nameEnd = text.rfind(')');
    std::istringstream fields(nameEnd == std::string::npos ? "" : text.substr(nameEnd + 1));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    return parent;
}

// The desktop helper this test program started (other programs' run beside it); 0 when none runs.
pid_t HelperPid() {
    std::vector<pid_t> ours;
    for (const auto pid : Vorn::Processes::FindByExecutableAs(
             Vorn::ResidentLibrary::BesideProgram(Vorn::Desktop::kDesktopHelperName), getuid())) {
        if (ParentOf(static_cast<pid_t>(pid)) == getpid()) {
            ours.push_back(static_cast<pid_t>(pid));
        }
    }
    return ours.size() == 1 ? ours.front() : 0;
}

int CountRecords(const Vorn::Testing::LogCapture& log, const std::string& part) {
    int count = 0;
    for (const std::string& record : log.Records()) {
        count += record.find(part) != std::string::npos;
    }
    return count;
}

// The pointer's position on the display, as a test's own connection sees it.
std::pair<int, int> PointerOn(const std::string& name) {
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) {
        return {-1, -1};
    }
    Window root = 0, child = 0;
    int x = 0, y = 0, windowX = 0, windowY = 0;
    unsigned int buttons = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX, &windowY,
                  &buttons);
    XCloseDisplay(display);
    return {x, y};
}

// An authority file with one cookie for every display (family FamilyWild, no display number), in
// the format the X libraries and the server read.
void WriteAuthorityFile(const std::string& path, const std::string& cookie) {
    const auto counted = [](const std::string& bytes) {
        return std::string{static_cast<char>(bytes.size() >> 8), static_cast<char>(bytes.size())} +
               bytes;
    };
    std::ofstream(path, std::ios::binary)
        << std::string("\xff\xff", 2) << counted("") << counted("") << counted("MIT-MAGIC-COOKIE-1")
        << counted(cookie);
}

// The helper is let in by a display that wants a cookie as any of the user's programs is: with
// the cookie of the authority file the user's environment names (XAUTHORITY), and only with it.
TEST(DesktopUnavailable, TheUsersAuthorityFileLetsTheHelperIn) {
    Vorn::Testing::TempFolder folder("vorn-desktop-cookie");
    const std::string cookie(16, '\x5a');
    WriteAuthorityFile(folder.Path("server"), cookie);
    WriteAuthorityFile(folder.Path("users"), cookie);
    WriteAuthorityFile(folder.Path("wrong"), std::string(16, '\x11'));
    DesktopRig::XvfbServer server("640x480x24", {"-auth", folder.Path("server")});
    if (!server.Running()) {
        GTEST_SKIP() << "no private X server: " << server.Problem();
    }
    const struct {
        const char* what;
        std::string authority;
        bool opens;
    } cases[] = {
        {"the user's cookie", folder.Path("users"), true},
        {"another cookie", folder.Path("wrong"), false},
        {"no authority file", folder.Path("missing"), false},
    };
    int session = 0;
    for (const auto& c : cases) {
        auto user = ThisAccountWith({"DISPLAY=" + server.Display(), "XAUTHORITY=" + c.authority});
        user.session = std::to_string(++session);  // a session of its own: a helper of its own
        Vorn::Processes::SetSessionUserLookup([user] { return user; });
        Vorn::Testing::LogCapture log;
        EXPECT_EQ(Vorn::Desktop::MovePointer(10 * session, 20), c.opens) << c.what;
        if (!c.opens) {
            EXPECT_TRUE(Vorn::Testing::Eventually([&] {
                return CountRecords(log, "cannot be opened") > 0;
            })) << c.what;
        }
    }
    EXPECT_EQ(PointerOn(server.Display()).first, -1) << "the test itself brings no cookie";
}

// Every request fails cleanly, and the helper says once that it has no display, however often it
// is asked.
TEST(DesktopUnavailable, EveryCallFailsCleanlyAndTheAbsenceIsLoggedOnce) {
    Vorn::Testing::LogCapture log;
    UseDesktopUser({});
    Vorn::Desktop::ScreenCapture capture;
    const Vorn::Desktop::CursorImage image{1, 1, 0, 0, {0xFF00FF00}};
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Vorn::Desktop::SendKeys({{0x1B, false}, {0x1B, true}}), 0u);
        EXPECT_FALSE(Vorn::Desktop::MovePointer(5, 5));
        EXPECT_FALSE(Vorn::Desktop::ClickLeftAtPointer());
        EXPECT_TRUE(Vorn::Desktop::ListWindows().empty());
        EXPECT_FALSE(Vorn::Desktop::ActivateWindow(1));
        EXPECT_FALSE(Vorn::Desktop::GetActiveWindow());
        EXPECT_TRUE(Vorn::Desktop::IsShellWindow(1)) << "what cannot be told is not closed";
        EXPECT_FALSE(Vorn::Desktop::RequestClose(1));
        EXPECT_FALSE(Vorn::Desktop::WindowExists(1));
        EXPECT_TRUE(Vorn::Desktop::MinimizedWindows().empty());
        EXPECT_FALSE(Vorn::Desktop::ToggleShowingDesktop());
        EXPECT_FALSE(capture.Take());
        EXPECT_EQ(Vorn::Desktop::CursorSize(), 0);
        EXPECT_FALSE(Vorn::Desktop::ReplaceCursors(image, {"left_ptr"}, true));
    }
    ASSERT_TRUE(Vorn::Testing::Eventually([&] { return CountRecords(log, "no display") > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // room for more lines
    EXPECT_EQ(CountRecords(log, "no display is named"), 1);
    EXPECT_NE(HelperPid(), 0) << "the helper ended";
}

// A server that closes the helper's connection (as one that restarts its clients): the helper
// learns it at its next request, which fails, says that the display went away and ends; a new
// helper serves the request after it. Nothing of Xlib's insides is needed to go on.
TEST(DesktopUnavailable, AHelperWhoseDisplayClosedItsConnectionIsReplaced) {
    DesktopRig::XvfbServer server;
    if (!server.Running()) {
        GTEST_SKIP() << "no private X server: " << server.Problem();
    }
    UseDesktopUser({"DISPLAY=" + server.Display()});
    ASSERT_TRUE(Vorn::Desktop::MovePointer(10, 20));
    const pid_t helper = HelperPid();
    ASSERT_NE(helper, 0);
    Display* display = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(display, nullptr);
    Vorn::Testing::LogCapture log;
    ASSERT_GT(DesktopRig::KillClientsOf(display, helper), 0);
    XCloseDisplay(display);

    EXPECT_FALSE(Vorn::Desktop::MovePointer(30, 40));
    EXPECT_TRUE(Vorn::Testing::Eventually([&] { return kill(helper, 0) != 0; }));
    EXPECT_TRUE(Vorn::Desktop::MovePointer(50, 60));
    EXPECT_EQ(PointerOn(server.Display()), std::make_pair(50, 60));
    EXPECT_NE(HelperPid(), helper);
    EXPECT_TRUE(Vorn::Testing::Eventually(
        [&] { return CountRecords(log, "went away; the helper ends") == 1; }));
}

// A display that halts holds each request for its wait at most: the helper that waits on it is
// ended, and once the display goes on, a new helper serves.
TEST(DesktopUnavailable, AHaltedDisplayHoldsARequestForItsWaitAlone) {
    DesktopRig::XvfbServer server;
    if (!server.Running()) {
        GTEST_SKIP() << "no private X server: " << server.Problem();
    }
    UseDesktopUser({"DISPLAY=" + server.Display()});
    ASSERT_TRUE(Vorn::Desktop::MovePointer(10, 20));
    const pid_t helper = HelperPid();
    server.Pause();
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(Vorn::Desktop::MovePointer(30, 40));
    const auto waited = std::chrono::steady_clock::now() - asked;
    EXPECT_LT(waited, Vorn::Desktop::kDesktopRequestWait + std::chrono::seconds(2));
    EXPECT_TRUE(Vorn::Testing::Eventually([&] { return kill(helper, 0) != 0; }))
        << "the helper that waited on the halted display was not ended";
    server.Resume();
    EXPECT_TRUE(Vorn::Desktop::MovePointer(50, 60));
    EXPECT_EQ(PointerOn(server.Display()), std::make_pair(50, 60));
}

// The user logged in again, in a session whose environment names another display: the last
// session's helper is ended, and the next request is carried out on the new display.
TEST(DesktopUnavailable, TheDisplayOfTheUsersNextSessionIsServed) {
    DesktopRig::XvfbServer first;
    DesktopRig::XvfbServer second;
    if (!first.Running() || !second.Running()) {
        GTEST_SKIP() << "no private X server: " << first.Problem() << second.Problem();
    }
    const auto inSession = [](const std::string& session, const std::string& display) {
        auto user = ThisAccountWith({"DISPLAY=" + display});
        user.session = session;
        Vorn::Processes::SetSessionUserLookup([user] { return user; });
    };
    inSession("2", first.Display());
    ASSERT_TRUE(Vorn::Desktop::MovePointer(10, 20));
    inSession("3", second.Display());
    ASSERT_TRUE(Vorn::Desktop::MovePointer(30, 40));
    EXPECT_EQ(PointerOn(second.Display()), std::make_pair(30, 40));
    EXPECT_EQ(PointerOn(first.Display()), std::make_pair(10, 20));
}

}  // namespace
