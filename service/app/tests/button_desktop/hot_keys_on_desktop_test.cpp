/*
 * Drives the hot keys from end to end: chords typed on a private X server pass through the
 * notifier's helper and the receiver to two recording functions, whose shared log is then
 * compared. The order of calls matters: the display and the session user are set before the
 * notifier is made, the tables and functions are filled in before the receiver starts, and typing
 * waits until the helper reports its grabs.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "button/hot_key_receiver_win.h"
#include "button/recording_function.h"
#include "desktop_rig/rig_process.h"
#include "vorn/application/log_hook.h"
#include "vorn/desktop/input.h"
#include "vorn/process/session_user.h"
#include "vorn/system_notify/system_notifier.h"
#include "vorn/test_support/eventually.h"
#include "vorn/update_server/log_capture.h"

namespace {

using libs::button::HotKeyAction;
using libs::button::HotKeyName;
using libs::button::HotKeyType;

// Ctrl+Alt+Shift+1..6 typed on a private X display by another client reach the button functions
// as the button service's tables say: chord n delivers action n to every function.
TEST(HotKeysOnTheDesktop, ChordsReachTheFunctionsAsTheTablesSay) {
    DesktopRig::XvfbServer server;
    if (!server.Running()) {
        GTEST_SKIP() << "no private X server: " << server.Problem();
    }
    setenv("VORN_DESKTOP_DISPLAY", server.Display().c_str(), 1);  // where the test types
    // This program's account has the desktop on the private display: the notifier's helper runs
    // as it, there.
    Vorn::Processes::SetSessionUserLookup([&server] {
        return Vorn::Processes::DescribeUser(getuid(), {"DISPLAY=" + server.Display()});
    });
    Vorn::SystemNotifier notifier(nullptr);
    libs::button::HotKeyReceiverWin receiver([&notifier] { return &notifier; });
    // Key i maps to type i and type i to action i + 1, so the first chord (i = 0) is logged as
    // action 1 and the sixth as action 6.
    for (int i = 0; i < 6; ++i) {
        receiver.SetHotKeyType(static_cast<HotKeyName>(i), static_cast<HotKeyType>(i));
        receiver.SetHotKeyAction(static_cast<HotKeyType>(i), static_cast<HotKeyAction>(i + 1));
    }
    std::vector<std::string> log;
    std::mutex mutex;
    receiver.AddFunction(std::make_shared<RecordingFunction>("annotation", log, mutex));
    receiver.AddFunction(std::make_shared<RecordingFunction>("cursor", log, mutex));
    // In place before Start, so the helper's message about the grabs cannot slip by unrecorded.
    Vorn::Testing::LogCapture records;
    ASSERT_TRUE(receiver.Start());
    // The chords are grabbed by the notifier's helper, after Start returned.
    ASSERT_TRUE(Vorn::Testing::Eventually([&] {
        // A chord typed before its grab exists would not reach the receiver, so all six must be
        // reported first.
        return records.Has(Vorn::LogInfo, "hot keys listen on the desktop " + server.Display() +
                                              " (6 of 6 grabbed)");
    }));

    std::thread sender([] {
        for (uint32_t digit = 0x31; digit <= 0x36; ++digit) {
            // The flag is true for a release. The modifiers go down before the digit and come up
            // after it, so the digit is pressed while all three are held.
            Vorn::Desktop::SendKeys({{0x11, false},
                                     {0x12, false},
                                     {0x10, false},
                                     {digit, false},
                                     {digit, true},
                                     {0x10, true},
                                     {0x12, true},
                                     {0x11, true}});
        }
    });
    sender.join();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        {
            // The lock ends with this block, before the sleep, so the functions can append between
            // two looks.
            std::lock_guard<std::mutex> lock(mutex);
            // Six chords for two functions make 12 entries. At the deadline the loop ends as well,
            // and the comparison below then shows what did arrive.
            if (log.size() >= 12 || std::chrono::steady_clock::now() > until)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    notifier.Stop();
    // The lookup refers to the local server, so it is cleared before that server goes out of
    // scope.
    Vorn::Processes::SetSessionUserLookup({});
    unsetenv("VORN_DESKTOP_DISPLAY");
    EXPECT_EQ(log,
              (std::vector<std::string>{"annotation:1", "cursor:1", "annotation:2", "cursor:2",
                                        "annotation:3", "cursor:3", "annotation:4", "cursor:4",
                                        "annotation:5", "cursor:5", "annotation:6", "cursor:6"}));
}

}  // namespace
