#pragma once

#include <string>
#include <vector>

#include "vorn/system/desktop_session.h"

namespace Vorn {

// The environment ("NAME=value" entries) of the desktop's user, the one answer to "which
// environment" that the lookups of the user's variables (Environment::GetUserEnv) and the programs
// started for the user go by. For logind's session it is read (with root's rights) from the
// session's leader when that runs as the user, else from the user's process nearest to it: one
// the leader started, else the earliest started in the session, else of the user's others. For an
// account VORN_SESSION_UID named, it is this program's own as it started, as it runs inside that
// user's desktop, with the account's HOME, USER and LOGNAME. Empty when none can be read.
std::vector<std::string> DesktopSessionEnvironment(const DesktopSession& session);

}  // namespace Vorn
