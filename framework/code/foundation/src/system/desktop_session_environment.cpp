/*
 * Gives a session's environment as a list, where an empty list also stands for one that could not
 * be had.
 */
#include "vorn/system/desktop_session_environment.h"

#include "system/impl/session_environment.h"

namespace Vorn {

std::vector<std::string> DesktopSessionEnvironment(const DesktopSession& session) {
    return Linux::SessionEnvironment(session).value_or(std::vector<std::string>());
}

}  // namespace Vorn
