#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "system/impl/environment_block.h"

namespace Vorn {

class SessionInfo;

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

// A variable of the user of the first active session: from that session's environment, else
// derived from the user's home folder (LookupVariable). Nothing when no session is active, its user
// is unknown or the variable is not set.
std::optional<std::string> LookupSessionVariable(
    const std::string& name, const std::vector<std::unique_ptr<SessionInfo>>& sessions,
    const std::string& procFolder = "/proc");

}  // namespace Linux
}  // namespace Vorn
