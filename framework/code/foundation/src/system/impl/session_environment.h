#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "system/impl/environment_block.h"
#include "vorn/system/desktop_session.h"

namespace Vorn {
namespace Linux {

// The processes of a user's login session, as ReadSessionEnvironment orders them: those whose real
// user is uid and whose audit session is sessionId first, then the user's others; each group by
// process id.
std::vector<uint64_t> FindSessionProcesses(uint32_t sessionId, uint32_t uid,
                                           const std::string& procFolder = "/proc");

// The environment of a user's login session, read from one of the session's processes: among the
// processes whose real user is uid, those whose audit session is sessionId (logind names numeric
// sessions by it) come first, else any of the user's; of these the lowest process id, normally the
// session's first process. Nothing when no such process's environment can be read (reading
// another user's needs root).
std::optional<EnvironmentBlock> ReadSessionEnvironment(uint32_t sessionId, uint32_t uid,
                                                       const std::string& procFolder = "/proc");

// A variable of the desktop's user (FindDesktopSession): from the environment of that user's logind
// session, or this program's own (with the account's HOME, USER and LOGNAME) when VORN_SESSION_UID
// named the user; else derived from the user's home folder (LookupVariable). Nothing without a
// desktop session, or when the variable is not set.
std::optional<std::string> LookupSessionVariable(const std::string& name,
                                                 const std::optional<DesktopSession>& session,
                                                 const std::string& procFolder = "/proc");

}  // namespace Linux
}  // namespace Vorn
