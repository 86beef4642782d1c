/*
 * Requests a power-off from the platform; the argument changes nothing.
 */
#include "libs/common/utils/shutdown.h"

#include "vorn/power/power_off.h"

namespace libs::common::utils {

bool Shutdown(bool /*force*/) {
    return Vorn::Power::RequestPowerOff();
}

}  // namespace libs::common::utils
