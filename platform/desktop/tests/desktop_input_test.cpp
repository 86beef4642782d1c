#include <gtest/gtest.h>

#include "desktop_fixture.h"
#include "vorn/desktop/input.h"

namespace {

using Vorn::Desktop::KeyInput;

class DesktopInput : public DesktopTest {};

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
    const auto position = Vorn::Desktop::GetPointerPosition();
    ASSERT_TRUE(position);
    EXPECT_EQ(position->x, 120);
    EXPECT_EQ(position->y, 90);
    ASSERT_TRUE(Vorn::Desktop::ClickLeftAtPointer());
    EXPECT_EQ(recorder_->TakeLine("button "), "button down 1 120 90");
    EXPECT_EQ(recorder_->TakeLine("button "), "button up 1 120 90");
}

}  // namespace
