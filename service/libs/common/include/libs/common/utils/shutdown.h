#pragma once

namespace libs::common::utils {

// Asks the login manager to power the machine off (see Vorn::Power::RequestPowerOff): nothing is
// requested unless it allows powering off. `force` is accepted for the callers' sake and changes
// nothing: programs that hold the shutdown off are asked, never overridden. True when the request
// was taken.
bool Shutdown(bool force);

}  // namespace libs::common::utils
