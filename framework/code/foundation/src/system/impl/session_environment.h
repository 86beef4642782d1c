#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vorn/system/desktop_session.h"

namespace Vorn {
namespace Linux {

// The processes of a user's login session in the order their environments are tried: the
// session's leader (logind's Leader; 0 for none) when it runs as the user, then the user's
// processes that the leader started, whatever their audit session (a display manager's leader
// runs as root and starts the user's session), then the user's other processes in the session
// (audit session sessionId, which logind numbers numeric sessions by; none where the kernel keeps
// no audit sessions), then the user's processes elsewhere; within each, the
// earliest started first, by start time (process ids wrap around, so the lowest may be the
// newest).
std::vector<uint64_t> FindSessionProcesses(uint32_t sessionId, uint32_t uid, uint32_t leader = 0,
                                           const std::string& procFolder = "/proc");

// The environment ("NAME=value" entries) of the desktop session's user, the one answer to "which
// environment" for the lookups of the user's variables and for the programs started for the user:
// for logind's session, that of the first of FindSessionProcesses whose environment can be read
// while it still runs as the user (reading another user's needs root). For an account that
// VORN_SESSION_UID named, as this program runs inside that user's desktop: the account's HOME,
// USER, LOGNAME and SHELL; of this program's own environment as it started
// (Environment::StartingEnvironment) only the desktop's variables, DISPLAY (the one
// VORN_DESKTOP_DISPLAY hands over where it is set), XAUTHORITY, PULSE_SERVER, PULSE_COOKIE and the
// language
// (LANG, LANGUAGE, LC_*); and XDG_RUNTIME_DIR and DBUS_SESSION_BUS_ADDRESS where the user has a
// runtime folder of their own (<runtimeRoot>/<uid>) and a session bus's socket in it. Nothing when
// no environment can be read.
std::optional<std::vector<std::string>> SessionEnvironment(
    const DesktopSession& session, const std::string& procFolder = "/proc",
    const std::string& runtimeRoot = "/run/user");

// A variable of the desktop's user (FindDesktopSession): from SessionEnvironment, else derived
// from the user's home folder (LookupVariable). Nothing without a desktop session, or when the
// variable is not set.
std::optional<std::string> LookupSessionVariable(const std::string& name,
                                                 const std::optional<DesktopSession>& session,
                                                 const std::string& procFolder = "/proc");

}  // namespace Linux
}  // namespace Vorn
