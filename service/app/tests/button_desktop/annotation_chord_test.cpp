#include "button/function_annotation.h"
#include "button/plugin_folder.h"
#include "button_desktop_fixture.h"

namespace {

using libs::button::HotKeyAction;

class AnnotationChordTest : public ButtonDesktopTest {};

// Colour presses close together advance the colour on every press but tell the running plug-in
// once, through Ctrl+Alt+Shift+9 typed into the desktop.
TEST_F(AnnotationChordTest, PressesCloseTogetherSendOneChord) {
    auto desktop = StartRecorder();
    PluginFolder plugins;
    plugins.Install("DesktopAnnotation");
    libs::button::FunctionAnnotation function(nullptr, plugins.Programs());
    function.SetPluginManager(plugins.Scan());
    // Long enough that the three presses fall within it even on a loaded machine.
    function.SetColorChordDelay(std::chrono::seconds(2));
    function.OnKeyReceived(HotKeyAction::ToggleAnnotation);
    ASSERT_TRUE(function.IsActive());

    for (int press = 0; press < 3; ++press) {
        function.OnKeyReceived(HotKeyAction::SwitchColor);
    }
    EXPECT_EQ(function.GetColor(), 6);
    const std::vector<std::string> chord = {
        "key down Control_L", "key down Alt_L", "key down Shift_L", "key down 9",
        "key up Control_L",   "key up Alt_L",   "key up Shift_L",   "key up 9"};
    for (const std::string& line : chord) {
        EXPECT_EQ(desktop->TakeLine("key "), line);
    }
    // A key typed after the chord comes next: no second chord went out meanwhile.
    ASSERT_TRUE(DesktopRig::PressChord(server_->Display(), {"a"}));
    EXPECT_EQ(desktop->TakeLine("key "), "key down a");
    function.Deactivate();
}

}  // namespace
