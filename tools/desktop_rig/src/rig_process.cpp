/*
 * Starts helper programs as children of the test, reads their output line by line and ends them
 * again. The constructor joins pipes to the child's stdin and stdout and hands the read end to a
 * thread, which stores complete lines under a mutex and wakes callers waiting on the condition
 * variable. Waiting, signalling and destruction share the child's pid, which is set to -1 once the
 * child is reaped. The virtual X server part uses the same spawn and end helpers, but learns its
 * display number through a separate pipe.
 */
#include "desktop_rig/rig_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "vorn/test_support/ending_with_test.h"
#include "vorn/test_support/program_run.h"

extern char** environ;

namespace DesktopRig {

namespace {

// The test's environment with the extra entries set over its variables of the same names: a
// program reading a variable twice listed may take either entry (getenv takes the first).
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // The name keeps its equals sign, so "DISPLAY=:0" gives "DISPLAY=": an extra "DISPLAY=:5"
        // replaces it, while "DISPLAYS=1" does not match.
        const std::string name = text.substr(0, text.find('=') + 1);
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&name](const auto& other) {
            return other.compare(0, name.size(), name) == 0;
        });
        if (!replaced) {
            environment.push_back(text);
        }
    }
    environment.insert(environment.end(), extra.begin(), extra.end());
    return environment;
}

// The program ends with the test, even when the test ends without ending it.
pid_t Spawn(const std::vector<std::string>& program, const std::vector<std::string>& extra,
            int stdinFd, int stdoutFd, int stderrFd = -1, bool ownGroup = false) {
    // A negative descriptor leaves that stream as inherited from the test.
    std::vector<std::string> argv = Vorn::Testing::EndingWithTest(program);
    std::vector<std::string> environment = EnvironmentWith(extra);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group whose id is the child's own pid, which is what lets
        // SignalGroup address it as the negated pid.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0) {
        // The copy made by dup2 has no close-on-exec flag, so the stream stays open in the program
        // while the pipe's original descriptors close at the exec.
        posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
    }
    if (stdoutFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    }
    if (stderrFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    }
    auto args = Vorn::Testing::CStrings(argv);
    auto env = Vorn::Testing::CStrings(environment);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, so errno is not consulted.
    const int error =
        posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        throw std::runtime_error("cannot start " + program[0] + ": " + std::strerror(error));
    }
    return pid;
}

// Waits up to `limit` for a child's end: its exit status, 128 + the signal that ended it, or -1
// while it still runs.
int AwaitExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // The child is polled before the deadline is checked, so even a limit of zero notices a child
    // that has already ended. Success reaps it, and its pid must not be used afterwards.
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            return -1;
        }
        usleep(10000);
    }
    // An exit with status 3 gives 3; an end by SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Ends a child: TERM, up to ten seconds to go, then KILL; always reaped.
void End(pid_t pid) {
    // To kill, 0 means the caller's own process group and -1 every process it may signal, so
    // neither may get past here.
    if (pid <= 0) {
        return;
    }
    kill(pid, SIGTERM);
    if (AwaitExit(pid, std::chrono::seconds(10)) < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

}  // namespace

RigProcess::RigProcess(const std::vector<std::string>& argv,
                       const std::vector<std::string>& environment, Collect collect, Group group) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make pipes");
    }
    pid_ = Spawn(argv, environment, in[0], out[1],
                 collect == Collect::OutputAndErrors ? out[1] : -1, group == Group::Own);
    close(in[0]);
    // While the test held its own copy of the write end, the reader would not see the end of the
    // output and the destructor's join would hang.
    close(out[1]);
    stdinFd_ = in[1];
    // The thread owns the read end from here on, and ReadOutput closes it.
    reader_ = std::thread([this, fd = out[0]] { ReadOutput(fd); });
}

RigProcess::~RigProcess() {
    // Closing stdin first gives a program that reads to the end of its input the chance to finish
    // by itself. The child must be ended before the join, because the reader runs until the write
    // ends of the pipe are closed.
    close(stdinFd_);
    End(pid_);
    reader_.join();
}

int RigProcess::WaitForExit(std::chrono::milliseconds limit) {
    if (pid_ <= 0) {
        return -1;
    }
    const int status = AwaitExit(pid_, limit);
    if (status >= 0) {
        // The system may reuse a reaped pid. With -1 here, later signals and waits return -1 and
        // the destructor's End does nothing.
        pid_ = -1;
        // What it wrote before its end is read, unless a child it left holds the output open.
        std::unique_lock<std::mutex> lock(mutex_);
        arrived_.wait_for(lock, std::chrono::seconds(10), [this] { return outputEnded_; });
    }
    return status;
}

int RigProcess::Signal(int signal) {
    if (pid_ <= 0) {
        return -1;
    }
    kill(pid_, signal);
    return AwaitSignalled();
}

int RigProcess::SignalGroup(int signal) {
    if (pid_ <= 0) {
        return -1;
    }
    // The negated pid reaches the whole process group, which exists under that id when the process
    // was started with Group::Own.
    kill(-pid_, signal);
    return AwaitSignalled();
}

int RigProcess::AwaitSignalled() {
    const int status = WaitForExit(std::chrono::seconds(30));
    if (status >= 0) {
        return status;
    }
    // The child outlasted the 30 seconds, so it gets KILL, sent to it alone even after a group
    // signal.
    kill(pid_, SIGKILL);
    return WaitForExit();
}

void RigProcess::WriteLine(const std::string& line) {
    const std::string text = line + "\n";
    (void)!write(stdinFd_, text.data(), text.size());
}

void RigProcess::ReadOutput(int fd) {
    std::string pending;
    char buffer[512];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        // Pending holds what follows the last line break, so lines split between reads are joined:
        // "ab" and then "c\nd" store "abc" and keep "d".
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(pending.substr(0, end));
            // Both vectors grow together under the lock, as TakeLine uses one index for the two.
            taken_.push_back(false);
            pending.erase(0, end + 1);
            arrived_.notify_all();
        }
    }
    close(fd);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pending.empty()) {  // a last line without its line break
        lines_.push_back(pending);
        taken_.push_back(false);
    }
    // Set after the last fragment is stored, so whoever WaitForExit wakes finds the complete
    // output.
    outputEnded_ = true;
    arrived_.notify_all();
}

std::string RigProcess::WaitForLine(const std::function<bool(const std::string&)>& matches,
                                    std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::string found;
    // Lines that arrived earlier count too, and a match is not marked as taken. The predicate runs
    // with the mutex held, so it must not call back into this object. A timeout returns an empty
    // string.
    arrived_.wait_for(lock, limit, [&] {
        for (const auto& line : lines_) {
            if (matches(line)) {
                found = line;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::string RigProcess::TakeLine(const std::string& prefix, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::string found;
    arrived_.wait_for(lock, limit, [&] {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            // Each line is handed out once: with two lines starting "ready", the first call gets
            // the earlier one and the second call the later.
            if (!taken_[i] && lines_[i].compare(0, prefix.size(), prefix) == 0) {
                taken_[i] = true;
                found = lines_[i];
                return true;
            }
        }
        return false;
    });
    return found;
}

std::vector<std::string> RigProcess::Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

XvfbServer::XvfbServer(const std::string& screen, const std::vector<std::string>& options) {
    const char* program = "/usr/bin/Xvfb";
    if (access(program, X_OK) != 0) {
        problem_ = "Xvfb is not installed (package xvfb)";
        return;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        problem_ = "cannot make a pipe";
        return;
    }
    // The write end must survive the exec: a descriptor of its own without close-on-exec.
    const int displayFd = fcntl(fds[1], F_DUPFD, 10);
    close(fds[1]);
    try {
        std::vector<std::string> argv = {program,     "-displayfd", std::to_string(displayFd),
                                         "-screen",   "0",          screen,
                                         "-nolisten", "tcp",        "-noreset"};
        argv.insert(argv.end(), options.begin(), options.end());
        pid_ = Spawn(argv, {}, -1, -1);
    } catch (const std::exception& error) {
        problem_ = error.what();
    }
    // With the test's copy closed, a server that dies early ends the read below at once instead of
    // using up the 30 second poll.
    close(displayFd);
    std::string number;
    pollfd fd{fds[0], POLLIN, 0};
    // Xvfb writes the number and a line break once it accepts connections.
    while (pid_ > 0 && number.find('\n') == std::string::npos && poll(&fd, 1, 30000) > 0) {
        char buffer[16];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    // The break marks the number as complete. A message already set by a failed spawn is kept, as
    // it says more.
    if (number.find('\n') == std::string::npos) {
        problem_ = problem_.empty() ? "Xvfb did not come up" : problem_;
        Stop();
        return;
    }
    // "7\n" becomes ":7".
    display_ = ":" + number.substr(0, number.find('\n'));
}

XvfbServer::~XvfbServer() {
    Stop();
}

void XvfbServer::Stop() {
    Resume();  // a halted server would not end
    End(pid_);
    // Makes a second Stop harmless, as when the constructor has stopped a failed server and the
    // destructor follows.
    pid_ = -1;
}

void XvfbServer::Pause() {
    if (pid_ > 0) {
        // A stopped server keeps its connections open but answers nothing until Resume.
        kill(pid_, SIGSTOP);
    }
}

void XvfbServer::Resume() {
    if (pid_ > 0) {
        kill(pid_, SIGCONT);
    }
}

std::string RigProgram(const std::string& name) {
    return std::string(DESKTOP_RIG_PROGRAM_DIR) + "/" + name;
}

}  // namespace DesktopRig
