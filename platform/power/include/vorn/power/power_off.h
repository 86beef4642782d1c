#pragma once

#include <chrono>

namespace Vorn {
namespace Power {

// Asks the login manager (logind, over the system bus) to power the machine off, as a normal
// request that its rules and the programs holding shutdown off (inhibitors) are asked about.
// First asks whether powering off is allowed (CanPowerOff); anything other than "yes" (no, a
// password needed, not supported, no answer) refuses without requesting anything. True when the
// login manager took the request.
bool RequestPowerOff(std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace Power
}  // namespace Vorn
