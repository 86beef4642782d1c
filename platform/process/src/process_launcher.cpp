#include "vorn/process/process_launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

#include "pidfd.h"
#include "user_program_start.h"
#include "vorn/application/log_hook.h"
#include "vorn/foundation/exception.h"
#include "vorn/process/user_rights.h"
#include "vorn/system/wake_descriptor.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {
namespace Processes {

namespace {

constexpr const char* kXdgOpen = "/usr/bin/xdg-open";

// The pipe a held program waits on.
class Hold {
public:
    Hold() = default;
    ~Hold() {
        for (const int fd : fds_) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    bool Open() { return pipe2(fds_, O_CLOEXEC) == 0; }
    int ReadEnd() const { return fds_[0]; }
    void Release() { (void)!write(fds_[1], "\n", 1); }

private:
    int fds_[2] = {-1, -1};
};

}  // namespace

ProcessLauncher::ProcessLauncher() : ProcessLauncher(ScopesForThisProgram()) {}

ProcessLauncher::ProcessLauncher(std::unique_ptr<ProgramScopes> scopes,
                                 std::chrono::milliseconds startLimit)
    : startLimit_(startLimit), scopes_(std::move(scopes)) {
    wakeFd_ = OpenWakeDescriptor("the process launcher's reaper");
    reaper_ = std::thread([this] { Reap(); });
}

ProcessLauncher::~ProcessLauncher() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    Wake();
    reaper_.join();
    KillOverdue(true);  // what was asked to end does not outlive the launcher
    close(wakeFd_);
    for (const auto& child : children_) {
        close(child.second);
    }
}

bool ProcessLauncher::MayStart(const SessionUser& user, const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty() || argv.front()[0] != '/') {
        VORN_HOOK_LOG("Vorn::Processes::ProcessLauncher::StartAs", LogFailure)
            << "a program is started by its full path";
        return false;
    }
    const std::string refused = check_ ? check_(user, argv.front()) : std::string();
    if (!refused.empty()) {
        VORN_HOOK_LOG("Vorn::Processes::ProcessLauncher::StartAs", LogFailure)
            << "\"" << argv.front() << "\" is not started for " << user.name << ": " << refused;
    }
    return refused.empty();
}

pid_t ProcessLauncher::StartAs(const SessionUser& user, const std::vector<std::string>& argv,
                               const std::string& workingFolder, int channel, int events) {
    if (!MayStart(user, argv)) {
        return 0;
    }
    // Under systemd the program waits on a pipe until it is in a scope of its own.
    Hold hold;
    if (scopes_ && !hold.Open()) {
        return 0;
    }
    // The working folder, else the home folder when the user can enter it: a missing one would
    // make the start fail.
    std::string folder = workingFolder;
    if (folder.empty() && !user.home.empty() && UserCanEnter(user, user.home)) {
        folder = user.home;
    }
    UserProgramStart start(user, argv, folder);
    const pid_t pid = start.Fork(hold.ReadEnd(), channel, events);
    if (pid < 0) {
        VORN_HOOK_LOG("Vorn::Processes::ProcessLauncher::StartAs", LogFailure)
            << "cannot start \"" << argv.front() << "\" for " << user.name << ": "
            << SystemErrorMessage(errno);
        return 0;
    }
    // Our own unreaped child: its id cannot be reused before we reap it, so the pidfd is its.
    const int pidfd = OpenPidFd(pid);
    if (pidfd < 0) {
        start.Stop();  // held or not, it cannot be followed: do not leave it behind
        return 0;
    }
    if (scopes_) {
        scopes_->Place(pid, user);  // a refusal is logged; the program runs all the same
        hold.Release();
    }
    const std::string problem = start.AwaitProgram(startLimit_);
    if (!problem.empty()) {
        VORN_HOOK_LOG("Vorn::Processes::ProcessLauncher::StartAs", LogFailure)
            << "cannot start \"" << argv.front() << "\" for " << user.name << ": " << problem;
        if (start.Unreaped()) {
            Follow(pid, pidfd);  // the reaper reaps it once it is gone
        } else {
            close(pidfd);
        }
        return 0;
    }
    Follow(pid, pidfd);
    VORN_HOOK_LOG("Vorn::Processes::ProcessLauncher::StartAs", LogInfo)
        << "started \"" << argv.front() << "\" for " << user.name << " as process " << pid;
    return pid;
}

void ProcessLauncher::Follow(pid_t pid, int pidfd) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        children_[pid] = pidfd;
    }
    Wake();
}

void ProcessLauncher::Wake() {
    const uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
}

pid_t ProcessLauncher::StartForSessionUser(const std::vector<std::string>& argv) {
    const auto user = CurrentSessionUser();
    if (!user) {
        VORN_HOOK_LOG("Vorn::Processes::ProcessLauncher::StartForSessionUser", LogFailure)
            << "nobody is logged on; \"" << (argv.empty() ? std::string() : argv.front())
            << "\" not started";
        return 0;
    }
    return StartAs(*user, argv);
}

pid_t ProcessLauncher::OpenAs(const SessionUser& user, const std::string& target) {
    return StartAs(user, {kXdgOpen, target});
}

pid_t ProcessLauncher::OpenForSessionUser(const std::string& target) {
    return StartForSessionUser({kXdgOpen, target});
}

bool ProcessLauncher::Kill(pid_t pid) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto child = children_.find(pid);
    if (child == children_.end()) {
        return false;
    }
    ending_.erase(pid);
    KillGroupLocked(pid);
    return SendKill(child->second);
}

// Called with mutex_ held, for a program that is not reaped yet: its id, which is its process
// group's too (it leads a session of its own), cannot have been given to another process, so the
// group is its own. What it started there ends with it, also once it has ended itself (its
// group lives on with them).
void ProcessLauncher::KillGroupLocked(pid_t pid) {
    groupEnds_.insert(pid);
    ::kill(-pid, SIGKILL);
}

bool ProcessLauncher::End(pid_t pid, std::chrono::milliseconds grace) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto child = children_.find(pid);
        if (child == children_.end()) {
            return false;
        }
        if (!SendSignal(child->second, SIGTERM) || grace.count() <= 0) {
            KillGroupLocked(pid);
            return SendKill(child->second);
        }
        // What it started in its session is asked to end too, and killed as it is reaped.
        groupEnds_.insert(pid);
        ::kill(-pid, SIGTERM);
        const auto killAt = std::chrono::steady_clock::now() + grace;
        auto& when = ending_.emplace(pid, killAt).first->second;
        when = std::min(when, killAt);
    }
    Wake();  // the reaper's wait now ends at the grace's end
    return true;
}

int ProcessLauncher::KillOverdue(bool all) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    int wait = -1;
    for (auto ending = ending_.begin(); ending != ending_.end();) {
        // Each one is still a child: it leaves ending_ as it is reaped.
        const auto child = children_.find(ending->first);
        if (all || ending->second <= now) {
            VORN_HOOK_LOG("Vorn::Processes::ProcessLauncher", LogInfo)
                << "process " << ending->first << " did not end when asked; it is killed";
            KillGroupLocked(ending->first);
            SendKill(child->second);
            ending = ending_.erase(ending);
        } else {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(ending->second - now).count();
            wait = wait < 0 ? static_cast<int>(left) : std::min(wait, static_cast<int>(left));
            ++ending;
        }
    }
    return wait;
}

bool ProcessLauncher::AwaitEnds(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Ended ones leave groupEnds_ as they are reaped; those the reaper cannot reap any more (the
    // launcher stops) are not waited for.
    return reaped_.wait_until(lock, deadline, [this] { return stopping_ || groupEnds_.empty(); });
}

bool ProcessLauncher::IsRunning(pid_t pid) {
    std::lock_guard<std::mutex> lock(mutex_);
    return children_.count(pid) != 0;
}

void ProcessLauncher::ReapEnded() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto child = children_.begin(); child != children_.end();) {
        siginfo_t info{};
        const int pidfd = child->second;
        // A program that was ended (or asked to end) takes its process group with it: killed as
        // it is reaped, while its id still names that group alone. One that ended by itself
        // leaves what it started (xdg-open's browser) running.
        if ((endGroups_ || groupEnds_.count(child->first) != 0) &&
            waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid != 0) {
            ::kill(-child->first, SIGKILL);
        }
        info = siginfo_t{};
        if (waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED | WNOHANG) == 0 &&
            info.si_pid != 0) {
            groupEnds_.erase(child->first);
            ending_.erase(child->first);
            reaped_.notify_all();
            VORN_HOOK_LOG("Vorn::Processes::ProcessLauncher", LogInfo)
                << "process " << child->first << " ended (" << info.si_status << ")";
            close(child->second);
            child = children_.erase(child);
        } else {
            ++child;
        }
    }
}

void ProcessLauncher::Reap() {
    SetCurrentThreadName("ProcessReaper");
    try {
        for (;;) {
            std::vector<pollfd> fds = {{wakeFd_, POLLIN, 0}};
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stopping_) {
                    return;
                }
                for (const auto& child : children_) {
                    fds.push_back({child.second, POLLIN, 0});
                }
            }
            if (poll(fds.data(), fds.size(), KillOverdue(false)) > 0) {
                uint64_t count = 0;
                (void)!read(wakeFd_, &count, sizeof count);
                ReapEnded();
            }
        }
    } catch (const std::exception& error) {
        VORN_HOOK_LOG("Vorn::Processes::ProcessLauncher", LogError)
            << "the reaper stopped: " << error.what();
    }
}

}  // namespace Processes
}  // namespace Vorn
