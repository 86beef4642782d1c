#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Vorn {
namespace Processes {
class ProcessLauncher;
struct SessionUser;
}  // namespace Processes
}  // namespace Vorn

namespace libs {
namespace button {

// The programs the button functions start on the user's desktop (plug-ins, configured
// applications): started as the user of the desktop session and remembered by process id. A
// plug-in is also recognised by its executable's path, so that one left by an earlier run of the
// service is found and ended too; only processes of the session's user are, never another
// account's.
class SessionPrograms {
public:
    // Who the programs are started for; nothing when nobody is logged on.
    using UserLookup = std::function<std::optional<Vorn::Processes::SessionUser>()>;
    // The account of that user alone, without its session's environment.
    using UserIdLookup = std::function<std::optional<uid_t>()>;

    // The session's user of the whole service (Vorn::Processes::CurrentSessionUser, and
    // CurrentSessionUserId for the account alone).
    SessionPrograms();
    // The account alone is the lookup's user's.
    explicit SessionPrograms(UserLookup user);
    // The account alone from a lookup of its own.
    SessionPrograms(UserLookup user, UserIdLookup userId);
    ~SessionPrograms();

    SessionPrograms(const SessionPrograms&) = delete;
    SessionPrograms& operator=(const SessionPrograms&) = delete;

    // Who the programs would start for now; nothing when nobody is logged on.
    std::optional<Vorn::Processes::SessionUser> User() const;
    // Whose account that is, without reading the session's environment: for a caller that must
    // not wait for it (the pen's reader).
    std::optional<uid_t> UserId() const;

    // argv[0] is the program's path; it runs in `workingFolder`, else in the user's home folder.
    // The process id, or 0 when it could not start, or (logged) when an account other than root
    // and the user could change the program or a folder on its way: the launcher asks
    // common::utils::RefuseChangeableByOthers at each of its starts, Open's and StartLauncher's
    // too.
    pid_t Start(const std::vector<std::string>& argv, const std::string& workingFolder = {});
    // Starts the application of a launcher (.desktop) file as the desktop does; 0 (logged) when
    // the launcher cannot start, another account being able to change it included.
    pid_t StartLauncher(const std::string& path);
    // Opens a document or folder with the user's preferred program; 0 when that cannot start.
    pid_t Open(const std::string& target);
    // Ends a program started here that still runs; false for any other process.
    bool Kill(pid_t pid);
    bool IsRunning(pid_t pid);

    // The running processes of the program at `path` whose real and effective user are the
    // session's user, whoever started them; empty when nobody is logged on.
    std::vector<pid_t> FindRunning(const std::string& path);
    // Ends each of those processes; how many were ended.
    int KillRunning(const std::string& path);

private:
    // The launcher, made at the first start; null (logged) while it cannot be made (no descriptor
    // left for its reaper's wake, say), and tried again at the next start.
    Vorn::Processes::ProcessLauncher* Launcher();
    // The launcher when one was made; null before.
    Vorn::Processes::ProcessLauncher* MadeLauncher();

    UserLookup user_;
    UserIdLookup userId_;
    std::mutex launcherMutex_;
    std::unique_ptr<Vorn::Processes::ProcessLauncher> launcher_;
};

}  // namespace button
}  // namespace libs
