#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop_rig/rig_process.h"
#include "vorn/application/log_hook.h"
#include "vorn/desktop/clipboard.h"
#include "vorn/desktop/cursors.h"
#include "vorn/desktop/input.h"
#include "vorn/desktop/screen_capture.h"
#include "vorn/desktop/windows.h"

namespace {

std::mutex recordsMutex;
std::vector<std::string> records;

void Collect(const char*, int, const char*, int, const char* text) {
    std::lock_guard<std::mutex> lock(recordsMutex);
    records.emplace_back(text);
}

void StartCollecting() {
    {
        std::lock_guard<std::mutex> lock(recordsMutex);
        records.clear();
    }
    Vorn::SetLogHook(Collect);
}

int CountRecords(const std::string& part) {
    std::lock_guard<std::mutex> lock(recordsMutex);
    int count = 0;
    for (const auto& record : records) {
        count += record.find(part) != std::string::npos;
    }
    return count;
}

// Every desktop call on a thread of its own, whose connection is then fresh.
template <typename Body>
void OnFreshThread(Body body) {
    std::thread thread(body);
    thread.join();
}

TEST(DesktopUnavailable, EveryCallFailsCleanlyAndTheAbsenceIsLoggedOnce) {
    setenv("VORN_DESKTOP_DISPLAY", "", 1);
    StartCollecting();
    OnFreshThread([] {
        EXPECT_EQ(Vorn::Desktop::SendKeys({{0x1B, false}, {0x1B, true}}), 0u);
        EXPECT_FALSE(Vorn::Desktop::ClickLeftAtPointer());
        EXPECT_FALSE(Vorn::Desktop::GetPointerPosition());
        EXPECT_TRUE(Vorn::Desktop::ListWindows().empty());
        EXPECT_FALSE(Vorn::Desktop::ActivateWindow(1));
        EXPECT_FALSE(Vorn::Desktop::GetActiveWindow());
        EXPECT_FALSE(Vorn::Desktop::CaptureScreenToPng("/tmp/vorn_never_written.png"));
        EXPECT_FALSE(Vorn::Desktop::Clipboard::GetText());
    });
    OnFreshThread([] { EXPECT_FALSE(Vorn::Desktop::ListWindows().size()); });
    {
        Vorn::Desktop::Clipboard clipboard;
        EXPECT_FALSE(clipboard.SetText("nowhere to go"));
    }
    EXPECT_EQ(CountRecords("no desktop display"), 1);
    Vorn::SetLogHook(nullptr);
}

// Each call meets a connection whose server has just gone away: it fails, and the program lives on.
TEST(DesktopUnavailable, CallsOnADisplayThatWentAwayFail) {
    const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
        {"SendKeys",
         [] {
             return Vorn::Desktop::SendKeys({{0x41, false}, {0x41, true}}) != 0;
         }},
        {"MovePointer", [] { return Vorn::Desktop::MovePointer(5, 5); }},
        {"ClickLeftAtPointer", [] { return Vorn::Desktop::ClickLeftAtPointer(); }},
        {"GetPointerPosition", [] { return Vorn::Desktop::GetPointerPosition().has_value(); }},
        {"ListWindows", [] { return !Vorn::Desktop::ListWindows().empty(); }},
        {"ActivateWindow", [] { return Vorn::Desktop::ActivateWindow(1); }},
        {"GetActiveWindow", [] { return Vorn::Desktop::GetActiveWindow().has_value(); }},
        {"CaptureScreenToPng",
         [] { return Vorn::Desktop::CaptureScreenToPng("/tmp/vorn_never_written.png"); }},
        {"ReplaceCursors", [] { return Vorn::Desktop::ReplaceCursors("/nonexistent"); }},
        {"RestoreCursors", [] { return Vorn::Desktop::RestoreCursors(); }},
        {"GetText", [] { return Vorn::Desktop::Clipboard::GetText().has_value(); }},
    };
    for (const auto& call : calls) {
        DesktopRig::XvfbServer server;
        if (!server.Running()) {
            GTEST_SKIP() << "no private X server: " << server.Problem();
        }
        setenv("VORN_DESKTOP_DISPLAY", server.Display().c_str(), 1);
        OnFreshThread([&] {
            ASSERT_TRUE(Vorn::Desktop::MovePointer(10, 20));
            // Once stopped, its display number is free for another test's server: a call that
            // looked for a new desktop could find that one.
            setenv("VORN_DESKTOP_DISPLAY", "", 1);
            server.Stop();
            EXPECT_FALSE(call.second()) << call.first;
        });
    }
}

TEST(DesktopUnavailable, ANewDisplayIsFoundAfterTheOldOneWentAway) {
    auto first = std::make_unique<DesktopRig::XvfbServer>();
    DesktopRig::XvfbServer second;
    if (!first->Running() || !second.Running()) {
        GTEST_SKIP() << "no private X server: " << first->Problem() << second.Problem();
    }
    setenv("VORN_DESKTOP_DISPLAY", first->Display().c_str(), 1);
    OnFreshThread([&] {
        ASSERT_TRUE(Vorn::Desktop::MovePointer(10, 20));
        setenv("VORN_DESKTOP_DISPLAY", "", 1);  // the old number may go to another test's server
        StartCollecting();
        first.reset();
        EXPECT_FALSE(Vorn::Desktop::MovePointer(10, 20));
        Vorn::SetLogHook(nullptr);
        EXPECT_EQ(CountRecords("went away"), 1);
        setenv("VORN_DESKTOP_DISPLAY", second.Display().c_str(), 1);
        ASSERT_TRUE(Vorn::Desktop::MovePointer(30, 40));
        const auto position = Vorn::Desktop::GetPointerPosition();
        ASSERT_TRUE(position);
        EXPECT_EQ(position->x, 30);
        EXPECT_EQ(position->y, 40);
    });
}

}  // namespace
