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
// account VORN_SESSION_UID named, as this program runs inside that user's desktop, it is the
// account's HOME, USER, LOGNAME and SHELL, the desktop's variables of this program's own
// environment as it started (the display, the X authority file, the sound server, the cursors,
// the language; none of this program's own settings), and the user's runtime folder and session bus
// where the user has them. Empty when none can be read.
std::vector<std::string> DesktopSessionEnvironment(const DesktopSession& session);

}  // namespace Vorn
