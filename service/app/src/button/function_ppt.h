#pragma once

#include <sys/types.h>

#include "button/function_base.h"

namespace libs {
namespace button {

// Starts and ends a presentation's slide show by typing the presentation program's keys
// (Shift+F5, Escape) into the window that has the focus. Reached only through the QX1 short press.
class FunctionPPT : public FunctionBase {
public:
    // Sends Shift+F5 and remembers which program had the focus: the one showing the slides.
    void Activate() override;
    // Sends Escape, but only while that program is still in front, so that another program the
    // user turned to is not sent a stray Escape. The showing flag is cleared either way.
    void Deactivate() override;
    // Whether this function believes a slide show runs; it does not notice a show ended otherwise.
    bool IsActive() override;
    // ToggleSlideShow: Deactivate while showing, else Activate.
    void OnKeyReceived(HotKeyAction action) override;

private:
    bool showing_ = false;
    pid_t showProgram_ = 0;  // the focused program when the show started; 0 when unknown
};

}  // namespace button
}  // namespace libs
