#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

#include "vorn/process/session_user.h"

namespace Vorn {
namespace Processes {

// Where a program started for the user lives apart from this service, so that a stop or restart
// of the service leaves it running. Behind an interface so that a test can stand in for the
// system's service manager.
class ProgramScopes {
public:
    virtual ~ProgramScopes() = default;
    // Moves the process `pid`, started for `user` and not yet running its program, out of this
    // service's unit. False (logged) when it stays where it is.
    virtual bool Place(pid_t pid, const SessionUser& user) = 0;
};

// The unit of this process when systemd started it as a system service ("vellix.service" for
// "0::/system.slice/vellix.service"), read from the text of /proc/self/cgroup; empty in a login
// session, under a user's own service manager or outside systemd.
std::string ServiceUnitFromCgroup(const std::string& cgroupText);

// Asks systemd's manager on the system bus for a transient scope of the program's own, in the
// user's slice, named after the service's unit ("app-vellix-1234.scope" for vellix.service), and
// waits up to `settle` for the process to show up in it.
std::unique_ptr<ProgramScopes> MakeSystemdScopes(const std::string& serviceUnit,
                                                 std::chrono::milliseconds settle);

// Scopes from systemd when systemd is init and runs this program as a system service; none
// (nullptr) otherwise.
std::unique_ptr<ProgramScopes> ScopesForThisProgram();

}  // namespace Processes
}  // namespace Vorn
