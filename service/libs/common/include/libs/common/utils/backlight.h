#pragma once

#include <memory>

namespace Vorn {
class Subsystem;
}  // namespace Vorn

namespace libs::common::utils {

// The panel backlight, through the application's subsystem "MorritSystem".

// Whether the backlight can be read: the subsystem is there and its client reads the state.
bool IsBacklightSupported();
// Switches the backlight; true without a change when it already is as asked. False when the
// backlight is not supported or the read or the switch fails.
bool SetBacklight(bool on);

// The same, with the subsystem given (null: none) instead of asked of the global application.
bool IsBacklightSupported(const std::shared_ptr<Vorn::Subsystem>& subsystem);
bool SetBacklight(bool on, const std::shared_ptr<Vorn::Subsystem>& subsystem);

}  // namespace libs::common::utils
