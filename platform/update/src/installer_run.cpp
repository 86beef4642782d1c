/*
 * Runs one installer as a child process and turns the way it ended into an InstallerOutcome.
 * RunInstaller builds the argument and environment arrays, spawns the child and then sleeps in
 * WaitForChild on two descriptors at once, the child's and the caller's stop. What woke it decides
 * the rest: a child that ended is reaped for its status, one that ran too long is killed and then
 * reaped, and one met by a stop is left alone. SplitSetupArgs prepares the argument words a caller
 * puts after the program's path.
 */
#include "installer_run.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <thread>

#include "vorn/system/exec_array.h"
#include "vorn/system/helper_environment.h"
#include "vorn/system/spawn_file_actions.h"

namespace ZintuUpdate3 {

namespace {

// Together these bound the wait for a busy file to about one second: 50 tries with 20 ms after
// each.
constexpr int kBusyRetries = 50;
constexpr std::chrono::milliseconds kBusyPause{20};

// A pidfd becomes readable when its process ends, which lets one poll watch the child and the stop
// descriptor together; waitpid alone could not do that.
int OpenPidFd(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// Waits for the child's end, the stop descriptor or the time-out; the poll result's meaning.
enum class Wake { kEnded, kStopped, kTimedOut };

Wake WaitForChild(int pidFd, int stopFd, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return Wake::kTimedOut;
        }
        pollfd fds[2] = {{pidFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        // poll takes its time-out as an int, so one round lasts at most a minute and the loop
        // works out afresh what is left: the default ten minutes (600000 ms) take about ten
        // rounds. An interrupted poll just starts another round against the same deadline.
        const int ready = poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 60000)));
        if (ready < 0 && errno != EINTR) {
            return Wake::kEnded;  // cannot wait: reap below, blocking
        }
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            return Wake::kStopped;
        }
        if (ready > 0 && fds[0].revents) {
            return Wake::kEnded;
        }
    }
}

InstallerOutcome Reap(pid_t pid, int& exitCode) {
    int status = 0;
    // A signal handled by this thread can interrupt waitpid before the child has ended, so EINTR
    // means waiting again.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return InstallerOutcome::kFailed;
        }
    }
    if (WIFEXITED(status)) {
        exitCode = WEXITSTATUS(status);
        return exitCode == 0 ? InstallerOutcome::kSucceeded : InstallerOutcome::kFailed;
    }
    // A signal's number shares exitCode with exit statuses: an installer killed by SIGKILL gives
    // 9, as one that exits with 9 does. Both count as failed.
    exitCode = WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    return InstallerOutcome::kFailed;
}

}  // namespace

std::vector<std::string> SplitSetupArgs(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

InstallerOutcome RunInstaller(const std::vector<std::string>& argv,
                              std::chrono::milliseconds timeout, int stopFd, int& exitCode) {
    exitCode = -1;
    if (argv.empty()) {
        return InstallerOutcome::kNotStarted;
    }
    std::vector<char*> arguments = Vorn::ExecArray(argv);
    // The installer runs as root: none of the service's variables, which may be the user's, reach
    // it.
    const std::vector<std::string> environment = Vorn::HelperEnvironment();
    std::vector<char*> variables = Vorn::ExecArray(environment);
    pid_t pid = 0;
    int error = 0;
    // Nor descriptors: 0 to 2 only, none of the service's.
    Vorn::SpawnFileActions actions;
    // A file just written is briefly "busy" while another thread's child still holds a copy of
    // its descriptor between clone and exec.
    for (int attempt = 0; attempt < kBusyRetries; ++attempt) {
        error = posix_spawn(&pid, argv[0].c_str(), actions.Get(), nullptr, arguments.data(),
                            variables.data());
        if (error != ETXTBSY) {
            break;
        }
        std::this_thread::sleep_for(kBusyPause);
    }
    if (error != 0) {
        // posix_spawn returns its error number and does not report it through errno; exitCode
        // carries it so that the caller can put it into words.
        exitCode = error;
        return InstallerOutcome::kNotStarted;
    }
    const int pidFd = OpenPidFd(pid);
    if (pidFd < 0) {
        return Reap(pid, exitCode);
    }
    const Wake wake = WaitForChild(pidFd, stopFd, timeout);
    close(pidFd);
    switch (wake) {
        case Wake::kStopped:
            return InstallerOutcome::kAbandoned;
        case Wake::kTimedOut:
            // The kill is followed by a reap so that no zombie stays behind; the wait is short
            // because SIGKILL cannot be caught or ignored.
            kill(pid, SIGKILL);
            Reap(pid, exitCode);
            return InstallerOutcome::kTimedOut;
        case Wake::kEnded:
            break;
    }
    return Reap(pid, exitCode);
}

}  // namespace ZintuUpdate3
