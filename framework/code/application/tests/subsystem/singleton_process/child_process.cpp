/*
 * Runs a program as a child process and lets a test talk to it line by line over two pipes. The
 * constructor forks and keeps the parent's pipe ends, ReadLine collects raw output in buffered_
 * and cuts lines from it, and Wait closes the input, reaps the child and keeps the result in
 * status_. Kill only sends a signal, so Wait must still follow to learn how the child ended.
 */
#include "child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace {

// Only for a child that does not answer at all, so that a failing test ends instead of hanging.
constexpr int kSafetyNetMs = 30000;

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           std::optional<uid_t> user, std::optional<int> gate) {
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps these ends out of children started later. One that inherited the write
    // end of this child's input would hold it open, and closing it in Wait would no longer end
    // that input.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
        return;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        // Kept open across exec: a copy made by dup2 has no close-on-exec flag.
        if (gate && *gate != 3) {
            ::dup2(*gate, 3);
        } else if (gate) {
            ::fcntl(3, F_SETFD, 0);
        }
        // The uid changes last, since after it the process may no longer have the right to change
        // its groups or gid.
        if (user &&
            (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0)) {
            ::_exit(126);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input_ = toChild[1];
    output_ = fromChild[0];
}

ChildProcess::~ChildProcess() {
    // Closed before the wait, so that a child blocked on a full output pipe fails its write
    // instead of keeping Wait from returning.
    if (output_ >= 0) {
        ::close(output_);
    }
    Wait();
}

std::string ChildProcess::ReadLine() {
    // One read may bring several lines: after "running\nother run\n" the first call returns
    // "running" and the next returns "other run" without polling. The time limit starts anew with
    // each chunk.
    for (;;) {
        const auto end = buffered_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        pollfd ready{output_, POLLIN, 0};
        if (::poll(&ready, 1, kSafetyNetMs) <= 0) {
            return std::exchange(buffered_, std::string());
        }
        char chunk[256];
        const ssize_t got = ::read(output_, chunk, sizeof chunk);
        if (got <= 0) {
            return std::exchange(buffered_, std::string());
        }
        buffered_.append(chunk, static_cast<std::size_t>(got));
    }
}

void ChildProcess::WriteLine(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(input_, text.data(), text.size());
}

void ChildProcess::Kill(int signal) {
    // Once status_ is set the child has been reaped, and the system may have given its pid to
    // another process.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, signal);
    }
}

int ChildProcess::Wait() {
    if (input_ >= 0) {
        ::close(input_);  // a child still reading its input ends at its end
        input_ = -1;
    }
    if (!status_ && pid_ > 0) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // A child ended by SIGKILL, signal 9, gives 128 + 9 = 137. The stored value lets a second
        // Wait, such as the destructor's, return without waiting again.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return status_.value_or(-1);
}
