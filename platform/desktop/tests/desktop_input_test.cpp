#include <gtest/gtest.h>
#include <unistd.h>

#include "desktop_fixture.h"
#include "vorn/application/log_hook.h"
#include "vorn/desktop/for_user.h"
#include "vorn/desktop/input.h"
#include "vorn/update_server/log_capture.h"

// Last: Xlib's macros clash with GoogleTest's names.
#include <X11/Xlib.h>

namespace {

using Vorn::Desktop::KeyInput;

class DesktopInput : public DesktopTest {
protected:
    // The pointer's position as the server tells the test's own connection.
    static std::pair<int, int> PointerPosition() {
        Window root = 0, child = 0;
        int x = 0, y = 0, windowX = 0, windowY = 0;
        unsigned int buttons = 0;
        XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &windowX,
                      &windowY, &buttons);
        return {x, y};
    }
};

TEST_F(DesktopInput, ChordReachesTheFocusedWindowInOrder) {
    const std::vector<KeyInput> chord = {{0x11, false}, {0x12, false}, {0x10, false}, {0x39, false},
                                         {0x11, true},  {0x12, true},  {0x10, true},  {0x39, true}};
    ASSERT_EQ(Vorn::Desktop::SendKeys(chord), 8u);
    const char* expected[] = {"key down Control_L", "key down Alt_L",   "key down Shift_L",
                              "key down 9",         "key up Control_L", "key up Alt_L",
                              "key up Shift_L",     "key up 9"};
    for (const char* line : expected) {
        EXPECT_EQ(recorder_->TakeLine("key "), line);
    }
}

TEST_F(DesktopInput, UnknownKeySendsNothing) {
    EXPECT_EQ(Vorn::Desktop::SendKeys({{0x1B, false}, {0x07, false}}), 0u);
    // A known key sent afterwards is the next thing the client sees.
    ASSERT_EQ(Vorn::Desktop::SendKeys({{0x74, false}, {0x74, true}}), 2u);
    EXPECT_EQ(recorder_->TakeLine("key "), "key down F5");
    EXPECT_EQ(recorder_->TakeLine("key "), "key up F5");
}

TEST_F(DesktopInput, ClickLandsWhereThePointerIs) {
    ASSERT_TRUE(Vorn::Desktop::MovePointer(120, 90));
    EXPECT_EQ(PointerPosition(), std::make_pair(120, 90));
    ASSERT_TRUE(Vorn::Desktop::ClickLeftAtPointer());
    EXPECT_EQ(recorder_->TakeLine("button "), "button down 1 120 90");
    EXPECT_EQ(recorder_->TakeLine("button "), "button up 1 120 90");
}

// A press taken for one account whose desktop is another account's by the time it acts: what it
// asks of the desktop is refused, and nothing reaches the display.
TEST_F(DesktopInput, ARequestForAnAccountThatNoLongerHasTheDesktopIsRefused) {
    Vorn::Testing::LogCapture log;
    {
        const Vorn::Desktop::ForUser someoneElse(getuid() + 1);
        EXPECT_EQ(Vorn::Desktop::SendKeys({{0x41, false}, {0x41, true}}), 0u);
        EXPECT_FALSE(Vorn::Desktop::ClickLeftAtPointer());
    }
    EXPECT_TRUE(log.Has(Vorn::LogFailure, "is not asked for account"));
    {
        const Vorn::Desktop::ForUser desktopsUser(getuid());
        ASSERT_EQ(Vorn::Desktop::SendKeys({{0x74, false}, {0x74, true}}), 2u);
    }
    EXPECT_EQ(recorder_->TakeLine("key "), "key down F5") << "the refused keys reached the display";
}

}  // namespace
