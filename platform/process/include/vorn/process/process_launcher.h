#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "vorn/process/program_scope.h"
#include "vorn/process/session_user.h"

namespace Vorn {
namespace Processes {

// The descriptors a program started with channels (ProcessLauncher::StartAs) finds them at: the
// channel it is asked over, and the one it tells of its own accord over.
constexpr int kProgramChannel = 3;
constexpr int kProgramEvents = 4;

// Starts programs for the user of the desktop session and keeps track of them: every program it
// started is reaped when it ends (a thread of its own, "ProcessReaper", waits for them), and only
// those can be ended through it. Programs still running when the launcher goes keep running.
class ProcessLauncher {
public:
    // Programs get a systemd scope of their own when systemd runs this program as a service.
    ProcessLauncher();
    // How long a start waits for its program to run before it gives up and ends it: the child
    // that takes on the user's ids can be stopped by the user, or held by a folder of the user's.
    static constexpr std::chrono::milliseconds kStartLimit{5000};

    // With the given scopes; none (nullptr) leaves programs in this program's own unit.
    explicit ProcessLauncher(std::unique_ptr<ProgramScopes> scopes,
                             std::chrono::milliseconds startLimit = kStartLimit);
    // Stops and joins the reaper; the programs themselves are left alone.
    ~ProcessLauncher();

    ProcessLauncher(const ProcessLauncher&) = delete;
    ProcessLauncher& operator=(const ProcessLauncher&) = delete;

    // Why the program (argv[0]) may not run for the user; empty when it may.
    using ProgramCheck =
        std::function<std::string(const SessionUser& user, const std::string& program)>;
    // Every start of this launcher asks `check` first, xdg-open's of OpenAs too, and a program it
    // refuses does not start (logged with the reason): the one rule for what a program's caller
    // must not start for the user, whichever road the start comes by. Set before the first start.
    void SetProgramCheck(ProgramCheck check) { check_ = std::move(check); }
    // Every program of this launcher takes its process group along when it ends, also by itself:
    // for helpers of ours, whose user's code must not live on after them. Set before the first
    // start.
    void EndGroupsWithPrograms() { endGroups_ = true; }

    // Starts argv[0] (a full path) with the other entries as its arguments, exactly as given (no
    // shell parses them), as the user: that user's ids, groups, environment and home folder as
    // the working folder (when the user can enter it), /dev/null as descriptors 0 to 2 and a
    // session of its own. A child of this program takes on the user's ids and then executes the
    // program with the user's environment: nothing of the user's runs as root, and the user's
    // variables are on no command line (every account can read those). The folder is entered
    // with the user's rights; one the user cannot enter ends the start before the program runs.
    // With scopes, the program is placed in one before it runs. A `workingFolder` (one the caller
    // checked the user can enter, which the user's rights decide once more as it is entered)
    // replaces the home folder. A `channel` (a descriptor of this program's, a socket to talk to
    // a helper of ours over) is the program's kProgramChannel as well, an `events` channel its
    // kProgramEvents, and no other descriptor of this program reaches it. The new process id once
    // the program runs, or 0 (logged, with the reason) when it cannot start or does not run within
    // the start limit (it is ended then).
    pid_t StartAs(const SessionUser& user, const std::vector<std::string>& argv,
                  const std::string& workingFolder = {}, int channel = -1, int events = -1);
    // The same for the session's user (CurrentSessionUser); 0 when nobody is logged on.
    pid_t StartForSessionUser(const std::vector<std::string>& argv);
    // Opens a document, folder or URL with the user's preferred program (xdg-open), the target
    // passed on as one argument.
    pid_t OpenAs(const SessionUser& user, const std::string& target);
    pid_t OpenForSessionUser(const std::string& target);

    // Ends (SIGKILL) a program this launcher started and that still runs, with what it started in
    // its session's process group. False for any other process id, also one that was reused since
    // the program ended.
    bool Kill(pid_t pid);
    // Asks such a program (and its process group) to end (SIGTERM), so that it can put back what
    // it changed, and ends them (SIGKILL) when it still runs `grace` later, when the launcher
    // goes first, or as it ends. The caller waits for nothing. A program stopped by its user ends
    // all the same.
    bool End(pid_t pid, std::chrono::milliseconds grace);
    // Waits until every program ended through Kill or End has ended and been reaped, at most
    // until `deadline`; true when none is left.
    bool AwaitEnds(std::chrono::steady_clock::time_point deadline);
    // Whether a program this launcher started still runs (has not been reaped).
    bool IsRunning(pid_t pid);

private:
    // Whether argv names a program by its full path that the check lets start; logged when not.
    bool MayStart(const SessionUser& user, const std::vector<std::string>& argv);
    // Keeps the child for Kill, IsRunning and the reaper.
    void Follow(pid_t pid, int pidfd);
    void Reap();
    void ReapEnded();
    // Kills the children whose grace (End) has run out, all of them with `all`; how long until
    // the next one's does, for poll (-1 for none).
    int KillOverdue(bool all);
    void KillGroupLocked(pid_t pid);
    void Wake();

    std::mutex mutex_;
    std::condition_variable reaped_;  // with mutex_: something was reaped
    std::map<pid_t, int> children_;   // process id -> pidfd
    std::map<pid_t, std::chrono::steady_clock::time_point> ending_;  // asked to end: killed when
    std::set<pid_t> groupEnds_;  // ended: their process groups are killed as they are reaped
    bool stopping_ = false;
    int wakeFd_ = -1;
    std::chrono::milliseconds startLimit_;
    std::thread reaper_;
    std::unique_ptr<ProgramScopes> scopes_;
    ProgramCheck check_;
    bool endGroups_ = false;
};

}  // namespace Processes
}  // namespace Vorn
