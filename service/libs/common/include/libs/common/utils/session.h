#pragma once

#include <functional>
#include <optional>

#include "vorn/process/session_user.h"

namespace Vorn {
namespace Processes {
class ProcessLauncher;
}  // namespace Processes
}  // namespace Vorn

namespace libs::common::utils {

// Who the desktop actions act for: the user of the active desktop session. Programs are started
// as that user, files are written as that user, and the user's sound server and application
// folders are the ones used.
using SessionUserLookup = std::function<std::optional<Vorn::Processes::SessionUser>()>;

// Replaces how the session's user is found (tests point it at a user of their own); an empty
// lookup restores the default.
void SetSessionUserLookup(SessionUserLookup lookup);

// The session's user now; nothing when nobody is logged on. With VORN_SESSION_UID set (tests and
// developers) it is the account of that id with this program's own environment.
std::optional<Vorn::Processes::SessionUser> CurrentSessionUser();

// The launcher the actions start programs with; it reaps them when they end.
Vorn::Processes::ProcessLauncher& SessionLauncher();

}  // namespace libs::common::utils
