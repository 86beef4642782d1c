#include "user_program_start.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include "vorn/foundation/exception.h"
#include "vorn/process/process_launcher.h"
#include "vorn/system/exec_array.h"

namespace Vorn {
namespace Processes {

namespace {

constexpr const char* kNull = "/dev/null";
// The kernel's signals are numbered 1 to 64; its signal sets are 8 bytes.
constexpr int kLastSignal = 64;
constexpr long kSignalSetSize = sizeof(uint64_t);

// Where the child gave up, which it tells through its report pipe with errno there.
enum Step : int {
    kDescriptors = 1,
    kHold,
    kGroups,
    kGroupId,
    kUserId,
    kFolder,
    kSession,
    kSignalMask,
    kProgram,
};

struct Report {
    int step;
    int error;
};

// What the child reads; all of it made before the fork.
struct ChildPlan {
    int report;
    int holdReader;  // -1 without a hold
    int channel;     // -1 without a channel for the program
    int events;      // -1 without an events channel
    bool changeIds;
    uid_t uid;
    gid_t gid;
    const gid_t* groups;
    std::size_t groupCount;
    const char* folder;  // nullptr for none
    char* const* argv;
    char* const* environment;
};

// The kernel's own struct sigaction, which rt_sigaction takes.
struct KernelSignalAction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    uint64_t mask;
};

// The child below runs in a copy of this process made while other threads may hold locks (of the
// allocator, of the C library, of a sanitizer runtime): it makes system calls alone, through
// syscall(), which neither locks nor allocates and which no sanitizer intercepts.

[[noreturn]] void GiveUp(int report, Step step) {
    const Report told{step, errno};
    (void)!syscall(SYS_write, report, &told, sizeof told);
    syscall(SYS_exit_group, 127);
    __builtin_unreachable();
}

// The descriptor itself when it is above the program's channels (kProgramChannel and
// kProgramEvents), else a close-on-exec copy that is; -1 on failure, and -1 stays -1.
int AboveChannels(int fd) {
    if (fd < 0 || fd > kProgramEvents) {
        return fd;
    }
    const long copy = syscall(SYS_fcntl, fd, F_DUPFD_CLOEXEC, kProgramEvents + 1);
    return copy < 0 ? -2 : static_cast<int>(copy);
}

constexpr int kKeptCount = 4;

// Closes every descriptor from 3 up but those of `kept` (-1 for none), all above the channels'
// places, in ascending order.
bool CloseAllBut(int (&kept)[kKeptCount]) {
    for (int i = 1; i < kKeptCount; ++i) {
        for (int j = i; j > 0 && kept[j] < kept[j - 1]; --j) {
            const int swap = kept[j];
            kept[j] = kept[j - 1];
            kept[j - 1] = swap;
        }
    }
    unsigned int first = 3;
    for (const int fd : kept) {
        if (fd < 0) {
            continue;
        }
        if (static_cast<unsigned int>(fd) > first &&
            syscall(SYS_close_range, first, static_cast<unsigned int>(fd) - 1, 0) != 0) {
            return false;
        }
        first = static_cast<unsigned int>(fd) + 1;
    }
    return syscall(SYS_close_range, first, ~0U, 0) == 0;
}

// A channel of the program at its place, open across the exec; the copy it came from closed.
bool PlaceChannel(int channel, int place) {
    if (channel < 0) {
        return true;
    }
    if (syscall(SYS_dup3, channel, place, 0) < 0) {
        return false;
    }
    syscall(SYS_close, channel);
    return true;
}

// Descriptors 0 to 2 on /dev/null, whatever they were.
bool NullStandardDescriptors() {
    for (int target = 0; target <= 2; ++target) {
        const long fd = syscall(SYS_openat, AT_FDCWD, kNull, target == 0 ? O_RDONLY : O_WRONLY, 0);
        if (fd < 0) {
            return false;
        }
        if (fd != target) {
            if (syscall(SYS_dup3, fd, target, 0) < 0) {
                return false;
            }
            syscall(SYS_close, fd);
        }
    }
    return true;
}

// Every signal's disposition back to the default, so that none of this program's handlers runs
// in the child and no signal this program ignores stays ignored in the program. SIGKILL and
// SIGSTOP refuse, as they have no other.
void DefaultSignalDispositions() {
    const KernelSignalAction byDefault{SIG_DFL, 0, nullptr, 0};
    for (int signal = 1; signal <= kLastSignal; ++signal) {
        syscall(SYS_rt_sigaction, signal, &byDefault, nullptr, kSignalSetSize);
    }
}

// Keeps the descriptors the child needs, each at its place, and none other of this program's,
// also not another start's hold: a start waiting for its own would keep that one open after this
// program went. The report's descriptor, or -1 on failure (reported already).
int KeepOwnDescriptors(const ChildPlan& plan, int& hold) {
    const int report = AboveChannels(plan.report);
    if (report < 0) {
        GiveUp(plan.report, kDescriptors);
    }
    hold = AboveChannels(plan.holdReader);
    const int channel = AboveChannels(plan.channel);
    const int events = AboveChannels(plan.events);
    int kept[kKeptCount] = {report, hold, channel, events};
    if (hold < -1 || channel < -1 || events < -1 || !CloseAllBut(kept) ||
        !PlaceChannel(channel, kProgramChannel) || !PlaceChannel(events, kProgramEvents) ||
        !NullStandardDescriptors()) {
        GiveUp(report, kDescriptors);
    }
    return report;
}

// Waits for the byte that lets a held start go on.
void AwaitRelease(int report, int hold) {
    char go = 0;
    long got = 0;
    while ((got = syscall(SYS_read, hold, &go, 1)) < 0 && errno == EINTR) {
    }
    if (got != 1) {
        errno = 0;
        GiveUp(report, kHold);
    }
}

void TakeOnTheUsersIds(int report, const ChildPlan& plan) {
    if (syscall(SYS_setgroups, plan.groupCount, plan.groups) != 0) {
        GiveUp(report, kGroups);
    }
    if (syscall(SYS_setresgid, plan.gid, plan.gid, plan.gid) != 0) {
        GiveUp(report, kGroupId);
    }
    if (syscall(SYS_setresuid, plan.uid, plan.uid, plan.uid) != 0) {
        GiveUp(report, kUserId);
    }
}

[[noreturn]] void RunChild(const ChildPlan& plan) {
    // Every signal is blocked from before the fork until the dispositions are the defaults.
    DefaultSignalDispositions();
    int hold = -1;
    const int report = KeepOwnDescriptors(plan, hold);
    if (hold >= 0) {
        AwaitRelease(report, hold);
    }
    if (plan.changeIds) {
        TakeOnTheUsersIds(report, plan);
    }
    // With the user's ids: the kernel decides now whether the user may enter it.
    if (plan.folder != nullptr && syscall(SYS_chdir, plan.folder) != 0) {
        GiveUp(report, kFolder);
    }
    if (syscall(SYS_setsid) < 0) {
        GiveUp(report, kSession);
    }
    const uint64_t none = 0;
    if (syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, kSignalSetSize) != 0) {
        GiveUp(report, kSignalMask);
    }
    syscall(SYS_execve, plan.argv[0], plan.argv, plan.environment);
    GiveUp(report, kProgram);
}

}  // namespace

UserProgramStart::UserProgramStart(const SessionUser& user, std::vector<std::string> argv,
                                   std::string folder)
    : userName_(user.name),
      uid_(user.uid),
      gid_(user.gid),
      groups_(user.groups),
      changeIds_(geteuid() != user.uid || getegid() != user.gid),
      argv_(std::move(argv)),
      environment_(user.environment),
      folder_(std::move(folder)),
      argvPointers_(ExecArray(argv_)),
      environmentPointers_(ExecArray(environment_)) {}

UserProgramStart::~UserProgramStart() {
    if (reportReader_ >= 0) {
        close(reportReader_);
    }
}

pid_t UserProgramStart::Fork(int holdReader, int channel, int events) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        return -1;
    }
    const ChildPlan plan{report[1],
                         holdReader,
                         channel,
                         events,
                         changeIds_,
                         uid_,
                         gid_,
                         groups_.data(),
                         groups_.size(),
                         folder_.empty() ? nullptr : folder_.c_str(),
                         argvPointers_.data(),
                         environmentPointers_.data()};
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    const pid_t pid = fork();
    if (pid == 0) {
        RunChild(plan);
    }
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        errno = forkError;
        return -1;
    }
    reportReader_ = report[0];
    pid_ = pid;
    return pid;
}

std::string UserProgramStart::AwaitProgram(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int ready = 0;
    do {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd report{reportReader_, POLLIN, 0};
        ready = left.count() > 0 ? poll(&report, 1, static_cast<int>(left.count())) : 0;
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
        // Stopped by the user, whose it is once it has the user's ids, or held by a folder or
        // file of the user's (a mount that does not answer): it ends, and this program goes on.
        close(reportReader_);
        reportReader_ = -1;
        kill(pid_, SIGKILL);
        unreaped_ = true;
        return "it did not reach the program within " + std::to_string(limit.count()) +
               " ms and was ended";
    }
    Report told{};
    ssize_t got = 0;
    while ((got = read(reportReader_, &told, sizeof told)) < 0 && errno == EINTR) {
    }
    const int readError = errno;
    close(reportReader_);
    reportReader_ = -1;
    // The pipe closes as the program is executed, before the child could tell anything.
    if (got == 0) {
        return {};
    }
    if (got != static_cast<ssize_t>(sizeof told)) {
        kill(pid_, SIGKILL);
        told = {0, got < 0 ? readError : EIO};
    }
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    return Reason(told.step, told.error);
}

void UserProgramStart::Stop() {
    close(reportReader_);
    reportReader_ = -1;
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

std::string UserProgramStart::Reason(int step, int error) const {
    std::string what;
    switch (step) {
        case kDescriptors:
            what = "cannot give it descriptors 0 to 2 alone, on " + std::string(kNull) +
                   ", and its channel";
            break;
        case kHold:
            what = "it was let go of before it could start";
            break;
        case kGroups:
            what = "cannot take on the groups of " + userName_;
            break;
        case kGroupId:
            what = "cannot take on the group id " + std::to_string(gid_);
            break;
        case kUserId:
            what = "cannot take on the user id " + std::to_string(uid_);
            break;
        case kFolder:
            what = userName_ + " cannot enter the folder \"" + folder_ + "\"";
            break;
        case kSession:
            what = "cannot give it a session of its own";
            break;
        case kSignalMask:
            what = "cannot clear its signal mask";
            break;
        case kProgram:
            what = "cannot execute it";
            break;
        default:
            what = "cannot tell whether it started";
            break;
    }
    return error != 0 ? what + ": " + SystemErrorMessage(error) : what;
}

}  // namespace Processes
}  // namespace Vorn
