#pragma once

#include <optional>

#include "vorn/process/session_user.h"

namespace Vorn {
namespace Processes {
class ProcessLauncher;
}  // namespace Processes
}  // namespace Vorn

namespace libs::common::utils {

// Who the desktop actions act for: the session's user of the whole service
// (Vorn::Processes::CurrentSessionUser). Programs are started as that user, files are written as
// that user, and the user's sound server and application folders are the ones used.
using SessionUserLookup = Vorn::Processes::SessionUserLookup;

// Replaces how the session's user is found, for the whole service (tests point it at a user of
// their own); an empty lookup restores the default.
void SetSessionUserLookup(SessionUserLookup lookup);

// The session's user now; nothing when nobody is logged on.
std::optional<Vorn::Processes::SessionUser> CurrentSessionUser();

// The launcher the actions start programs with; it reaps them when they end. Null (logged) when
// it cannot be made now (no descriptor left for its reaper's wake, say): the start that asked
// fails, and the next one tries again.
Vorn::Processes::ProcessLauncher* SessionLauncher();

}  // namespace libs::common::utils
