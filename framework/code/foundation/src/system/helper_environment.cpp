/*
 * Gives a fixed two-entry environment that takes nothing from the caller's own.
 */
#include "vorn/system/helper_environment.h"

namespace Vorn {

std::vector<std::string> HelperEnvironment() {
    return {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C.UTF-8"};
}

}  // namespace Vorn
