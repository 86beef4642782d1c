#include <vector>

#include "button/function_ppt.h"
#include "button_desktop_fixture.h"

namespace {

using libs::button::HotKeyAction;

class SlideShowTest : public ButtonDesktopTest {};

// Each slide-show press toggles: Shift+F5 starts the show, Escape ends it; other actions are
// ignored.
TEST_F(SlideShowTest, PressesAlternateShiftF5AndEscape) {
    auto presentation = StartRecorder();
    libs::button::FunctionPPT slideShow;
    slideShow.OnKeyReceived(HotKeyAction::ToggleAnnotation);
    EXPECT_FALSE(slideShow.IsActive());

    slideShow.OnKeyReceived(HotKeyAction::ToggleSlideShow);
    EXPECT_TRUE(slideShow.IsActive());
    for (const char* line : {"key down Shift_L", "key down F5", "key up F5", "key up Shift_L"}) {
        EXPECT_EQ(presentation->TakeLine("key "), line);
    }
    slideShow.OnKeyReceived(HotKeyAction::ToggleSlideShow);
    EXPECT_FALSE(slideShow.IsActive());
    EXPECT_EQ(presentation->TakeLine("key "), "key down Escape");
    EXPECT_EQ(presentation->TakeLine("key "), "key up Escape");
}

// The user turned to another program while the show ran: ending the show sends it no Escape, and
// the next press starts a show there.
TEST_F(SlideShowTest, NoEscapeToAProgramThatCameInFrontMeanwhile) {
    auto presentation = StartRecorder();
    libs::button::FunctionPPT slideShow;
    slideShow.OnKeyReceived(HotKeyAction::ToggleSlideShow);
    EXPECT_EQ(presentation->TakeLine("key "), "key down Shift_L");

    auto other = StartRecorder();
    slideShow.OnKeyReceived(HotKeyAction::ToggleSlideShow);
    EXPECT_FALSE(slideShow.IsActive());
    slideShow.OnKeyReceived(HotKeyAction::ToggleSlideShow);
    EXPECT_TRUE(slideShow.IsActive());
    EXPECT_EQ(other->TakeLine("key "), "key down Shift_L");
}

}  // namespace
