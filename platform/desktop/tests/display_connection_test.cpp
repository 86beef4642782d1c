// Connections to displays whose server may not answer: the names they are reached by, the X
// library's connection that is asked for only once the server answers, and the xcb connection
// whose waits another thread ends, with the cookie of the display's authority file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop_rig/rig_process.h"
#include "display_socket.h"
#include "vorn/desktop/abortable_x_connection.h"
#include "vorn/desktop/input.h"
#include "vorn/desktop/screen_capture.h"
#include "vorn/desktop/windows.h"
#include "vorn/desktop/x_connection.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/quiet_display.h"
#include "vorn/test_support/scripted_display.h"
#include "vorn/test_support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using Vorn::Desktop::AbortableXConnection;
using Vorn::Desktop::DisplayTarget;

TEST(DisplayName, IsReadAsTheXLibraryReadsIt) {
    struct Case {
        const char* display;
        bool valid;
        const char* protocol;
        const char* host;
        unsigned long number;
        unsigned long screen;
    } const cases[] = {
        {":0", true, "", "", 0, 0},
        {":12.1", true, "", "", 12, 1},
        {"unix:3", true, "", "unix", 3, 0},
        {"localhost:10.0", true, "", "localhost", 10, 0},
        {"tcp/example:2", true, "tcp", "example", 2, 0},
        {"[::1]:4", true, "", "::1", 4, 0},
        {"/tmp/.X11-unix/X0", false, "", "", 0, 0},  // a socket's path
        {"host::0", false, "", "", 0, 0},            // DECnet
        {":", false, "", "", 0, 0},
        {":1x", false, "", "", 0, 0},
        {":1.x", false, "", "", 0, 0},
        {"0", false, "", "", 0, 0},
        {":123456", false, "", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        const auto name = Vorn::Desktop::ParseDisplayName(c.display);
        ASSERT_EQ(name.has_value(), c.valid);
        if (name) {
            EXPECT_EQ(name->protocol, c.protocol);
            EXPECT_EQ(name->host, c.host);
            EXPECT_EQ(name->number, c.number);
            EXPECT_EQ(name->screen, c.screen);
        }
    }
}

// A server that takes the connection and never answers would hold XOpenDisplay, and with it every
// later connection of the program, for good: it is not asked to.
TEST(XConnection, IsNotOpenedOnADisplayThatNeverAnswers) {
    Vorn::Testing::QuietDisplay quiet;
    ASSERT_FALSE(quiet.Name().empty());
    auto opened = std::async(std::launch::async, [&] {
        return Vorn::Desktop::XConnection::Open({quiet.Name(), "", std::nullopt}) != nullptr;
    });
    ASSERT_TRUE(Vorn::Testing::Eventually(
        [&] { return opened.wait_for(0s) == std::future_status::ready; }));
    EXPECT_FALSE(opened.get());
    EXPECT_EQ(quiet.Connections(), 1u);  // XOpenDisplay's own was never made
}

// A server that answers the check of its greeting and then stalls XOpenDisplay's own connection:
// the open gives up within its bound, and leaves the X library free for other displays.
TEST(XConnection, OpenGivesUpOnADisplayThatAnswersOnceAndThenStalls) {
    DesktopRig::XvfbServer other;
    if (!other.Running()) {
        GTEST_SKIP() << "no private X server: " << other.Problem();
    }
    Vorn::Testing::QuietDisplay quiet(Vorn::Testing::QuietDisplay::Manner::AnswersOnce);
    ASSERT_FALSE(quiet.Name().empty());
    auto opened = std::async(std::launch::async, [&] {
        return Vorn::Desktop::XConnection::Open({quiet.Name(), "", std::nullopt}) != nullptr;
    });
    ASSERT_TRUE(Vorn::Testing::Eventually(
        [&] { return opened.wait_for(0s) == std::future_status::ready; }));
    EXPECT_FALSE(opened.get());
    EXPECT_EQ(quiet.Connections(), 2u);  // the greeting's and XOpenDisplay's
    EXPECT_NE(Vorn::Desktop::XConnection::Open({other.Display(), "", std::nullopt}), nullptr);
}

// Openings of one server at once (threads that each connect at their first desktop action) each
// get their connection: one opening's bound, armed against the server's sockets, leaves the
// sockets of the others alone.
TEST(XConnection, OpensOfOneServerAtOnceAllSucceed) {
    DesktopRig::XvfbServer server;
    if (!server.Running()) {
        GTEST_SKIP() << "no private X server: " << server.Problem();
    }
    std::vector<std::future<bool>> opened;
    for (int opening = 0; opening < 4; ++opening) {
        opened.push_back(std::async(std::launch::async, [&] {
            return Vorn::Desktop::XConnection::Open({server.Display(), "", std::nullopt}) !=
                   nullptr;
        }));
    }
    for (auto& one : opened) {
        EXPECT_TRUE(one.get());
    }
}

// A server that answers the connection setup and then stalls one of the requests XOpenDisplay
// makes of its own (the big-requests query, the resources, the keyboard extension: it answers the
// ones before): at the bound the opening fails, and the program (one of its own, which the X
// library's exit on a lost server would end with 1) goes on to open the next display.
TEST(XConnection, ADisplayThatStallsXOpenDisplaysRequestsFailsOnlyItsOpening) {
    DesktopRig::XvfbServer next;
    if (!next.Running()) {
        GTEST_SKIP() << "no private X server: " << next.Problem();
    }
    for (const std::size_t replies : {0, 1, 2}) {
        SCOPED_TRACE(std::to_string(replies) + " requests answered");
        Vorn::Testing::ScriptedDisplay stalling({true, replies, false, -1});
        ASSERT_FALSE(stalling.Name().empty());
        DesktopRig::RigProcess opener({DISPLAY_OPENER, stalling.Name(), next.Display()}, {});
        EXPECT_EQ(opener.TakeLine("failed "), "failed " + stalling.Name());
        EXPECT_EQ(opener.TakeLine("opened "), "opened " + next.Display());
        EXPECT_EQ(opener.WaitForExit(), 0);
        EXPECT_EQ(stalling.Connections(), 2u);  // the greeting's and XOpenDisplay's
    }
}

// Points the desktop layer at a display while it lives (before the threads that read it start).
class DesktopDisplay {
public:
    explicit DesktopDisplay(const std::string& display) {
        if (const char* value = std::getenv("VORN_DESKTOP_DISPLAY")) {
            before_ = value;
        }
        Set(display);
    }
    ~DesktopDisplay() {
        if (before_) {
            Set(*before_);
        } else {
            unsetenv("VORN_DESKTOP_DISPLAY");
        }
    }
    void Set(const std::string& display) { setenv("VORN_DESKTOP_DISPLAY", display.c_str(), 1); }

private:
    std::optional<std::string> before_;
};

template <typename T>
bool Ready(const std::future<T>& future) {
    return Vorn::Testing::Eventually(
        [&] { return future.wait_for(0s) == std::future_status::ready; });
}

// A server that halts (a frozen desktop) holds a desktop action only up to the bound: the action
// fails, other displays are opened meanwhile, and the thread's next action, once the server goes
// on, connects again.
TEST(ThreadConnection, AServerThatHaltsHoldsAnActionOnlyUpToTheBound) {
    DesktopRig::XvfbServer halting, other;
    if (!halting.Running() || !other.Running()) {
        GTEST_SKIP() << "no private X servers: " << halting.Problem() << other.Problem();
    }
    const DesktopDisplay desktop(halting.Display());
    std::promise<bool> first, whileHalted;
    std::promise<void> halted, resumed;
    auto after = std::async(std::launch::async, [&] {
        first.set_value(Vorn::Desktop::GetPointerPosition().has_value());
        halted.get_future().wait();
        whileHalted.set_value(Vorn::Desktop::GetPointerPosition().has_value());
        resumed.get_future().wait();
        return Vorn::Desktop::GetPointerPosition().has_value();
    });
    EXPECT_TRUE(first.get_future().get());
    halting.Pause();
    halted.set_value();
    auto held = whileHalted.get_future();
    auto elsewhere = std::async(std::launch::async, [&] {
        return Vorn::Desktop::XConnection::Open({other.Display(), "", std::nullopt}) != nullptr;
    });
    ASSERT_TRUE(Ready(elsewhere));
    EXPECT_TRUE(elsewhere.get());
    ASSERT_TRUE(Ready(held));
    EXPECT_FALSE(held.get());
    halting.Resume();
    resumed.set_value();
    ASSERT_TRUE(Ready(after));
    EXPECT_TRUE(after.get());
}

// The desktop becomes another session's, on a display of its own: the same thread's next actions
// reach the new display (its keys, its screen), and nothing more reaches the last one.
TEST(ThreadConnection, FollowsTheDesktopToTheNextSessionsDisplay) {
    DesktopRig::XvfbServer last("640x480x24"), next("320x200x24");
    if (!last.Running() || !next.Running()) {
        GTEST_SKIP() << "no private X servers: " << last.Problem() << next.Problem();
    }
    DesktopRig::RigProcess lastKeys({DesktopRig::RigProgram("vorn_x_recorder")},
                                    {"DISPLAY=" + last.Display()});
    DesktopRig::RigProcess nextKeys({DesktopRig::RigProgram("vorn_x_recorder")},
                                    {"DISPLAY=" + next.Display()});
    ASSERT_FALSE(lastKeys.TakeLine("focus ").empty());
    ASSERT_FALSE(nextKeys.TakeLine("focus ").empty());
    DesktopDisplay desktop(last.Display());
    std::promise<void> handedOver;
    auto sizes = std::async(std::launch::async, [&] {
        std::vector<uint32_t> widths;
        for (int session = 0; session < 2; ++session) {
            const auto png = Vorn::Desktop::CaptureScreenPng();
            // The width, in the PNG's header.
            widths.push_back(
                png.size() > 20 ? (png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19]) : 0);
            Vorn::Desktop::SendKeys({{0x41 + session, false}, {0x41 + session, true}});
            if (session == 0) {
                handedOver.get_future().wait();
            }
        }
        return widths;
    });
    EXPECT_EQ(lastKeys.TakeLine("key "), "key down a");
    desktop.Set(next.Display());
    handedOver.set_value();
    ASSERT_TRUE(Ready(sizes));
    EXPECT_EQ(sizes.get(), (std::vector<uint32_t>{640, 320}));
    EXPECT_EQ(nextKeys.TakeLine("key "), "key down b");
    EXPECT_EQ(lastKeys.TakeLine("key ", 1s), "key up a");
    EXPECT_EQ(lastKeys.TakeLine("key ", 1s), "");
}

// Abort, from another thread, ends an Open that waits for a server that never answers, or that
// begins to answer and says no more.
TEST(AbortableXConnection, AbortEndsAWaitForAServerThatDoesNotAnswer) {
    for (const auto manner : {Vorn::Testing::QuietDisplay::Manner::NeverAnswers,
                              Vorn::Testing::QuietDisplay::Manner::AnswersOnce}) {
        Vorn::Testing::QuietDisplay quiet(manner);
        ASSERT_FALSE(quiet.Name().empty());
        AbortableXConnection connection({quiet.Name(), "", std::nullopt});
        auto opened = std::async(std::launch::async, [&] {
            return connection.Open(std::chrono::steady_clock::now() + 1h);
        });
        ASSERT_TRUE(Vorn::Testing::Eventually([&] { return quiet.Connections() >= 1; }));
        EXPECT_EQ(opened.wait_for(100ms), std::future_status::timeout);
        connection.Abort();
        ASSERT_TRUE(Vorn::Testing::Eventually(
            [&] { return opened.wait_for(0s) == std::future_status::ready; }));
        EXPECT_EQ(opened.get(), AbortableXConnection::Outcome::Refused);
        EXPECT_TRUE(connection.IsBroken());
    }
}

// A server that lets in only those who bring its cookie: the connection brings the one its
// target's authority file holds for the display (over the local socket and over loopback TCP).
TEST(AbortableXConnection, BringsTheCookieOfItsAuthorityFile) {
    Vorn::Testing::TempFolder folder("vorn-abortable-x");
    const std::string cookie = "00112233445566778899aabbccddeeff";
    const std::string serverFile = folder.Path("server");
    ASSERT_EQ(std::system(("xauth -q -f " + serverFile + " add :0 . " + cookie).c_str()), 0);
    DesktopRig::XvfbServer server("640x480x24", {"-auth", serverFile, "-listen", "tcp"});
    if (!server.Running()) {
        GTEST_SKIP() << "no private X server: " << server.Problem();
    }
    const std::string number = server.Display().substr(1);
    const std::string right = folder.Path("right"), wrong = folder.Path("wrong");
    ASSERT_EQ(
        std::system(("xauth -q -f " + right + " add " + server.Display() + " . " + cookie).c_str()),
        0);
    ASSERT_EQ(std::system(("xauth -q -f " + wrong + " add " + server.Display() + " . " +
                           std::string(32, '7'))
                              .c_str()),
              0);
    struct Case {
        std::string display;
        std::string file;
        AbortableXConnection::Outcome outcome;
    } const cases[] = {
        {server.Display(), right, AbortableXConnection::Outcome::Open},
        {"127.0.0.1:" + number, right, AbortableXConnection::Outcome::Open},
        {server.Display(), wrong, AbortableXConnection::Outcome::Refused},
        {server.Display(), folder.Path("none"), AbortableXConnection::Outcome::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display + " with " + c.file);
        AbortableXConnection connection({c.display, c.file, std::nullopt});
        EXPECT_EQ(connection.Open(std::chrono::steady_clock::now() + 10s), c.outcome);
        EXPECT_EQ(connection.IsBroken(), c.outcome != AbortableXConnection::Outcome::Open);
        EXPECT_EQ(connection.Root() != 0, c.outcome == AbortableXConnection::Outcome::Open);
    }
}

}  // namespace
