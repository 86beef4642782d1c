/*
 * Starts a helper program as a child process and talks to it over two pipes, one into its standard
 * input and one out of its standard output. The constructor builds the argument list and spawns
 * the child; lines then travel through WriteLine and ReadLine. The destructor closes both pipe
 * ends before it waits for the child. A descriptor or process id of -1 marks what was never opened
 * or is already closed, and the methods test for it before use.
 */
#include "peer_client_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace Vorn {
namespace Testing {
namespace {

// How long a client whose input was closed may take to end before it is killed.
constexpr std::chrono::seconds kEndPatience{30};

}  // namespace

PeerClientProcess::PeerClientProcess(uid_t uid, gid_t gid,
                                     const std::vector<std::string>& arguments) {
    // O_CLOEXEC keeps the original pipe ends out of the child; the copies that dup2 makes for its
    // standard streams lack the flag and survive. An inherited write end of its own input would
    // hide the end of input from the child.
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0) {
        return;
    }
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return;
    }
    std::vector<std::string> words{VORN_HTTP_PEER_CLIENT, std::to_string(uid), std::to_string(gid)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The pointers refer into the strings of words, so they are taken only once that vector has
    // its final size.
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the child's ends: while it held the write end of the output pipe,
    // ReadLine could not see the end of output after the client ended.
    close(toChild[0]);
    close(fromChild[1]);
    input_ = toChild[1];
    output_ = fromChild[0];
}

PeerClientProcess::~PeerClientProcess() {
    // Closing the input comes first, since its end is what lets a client that waits on it finish
    // within the patience below.
    CloseInput();
    if (output_ >= 0) {
        close(output_);
    }
    if (pid_ <= 0) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kEndPatience;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::optional<std::string> PeerClientProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Text left from an earlier read is searched before any waiting. If one read brings
        // "a\nb\n", this call returns "a" and the next returns "b" without touching the pipe, even
        // with a time-out of zero.
        const auto end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        // Worked out anew each round, so that a client sending fragments without a line end cannot
        // stretch the total wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wait{output_, POLLIN, 0};
        if (output_ < 0 || left.count() <= 0 ||
            poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        char buffer[256];
        const ssize_t count = read(output_, buffer, sizeof(buffer));
        if (count <= 0) {
            return std::nullopt;
        }
        pending_.append(buffer, static_cast<std::size_t>(count));
    }
}

bool PeerClientProcess::WriteLine(const std::string& line) {
    if (input_ < 0) {
        return false;
    }
    // A client that has ended would raise SIGPIPE: it is held back for this thread, and taken
    // away when it came, so that the test only sees the failed write.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &pipe, &before);
    const std::string text = line + "\n";
    const bool written =
        write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const timespec none{0, 0};
    // The zero time-out makes this a check without waiting. It has to come before the old mask
    // returns, because a SIGPIPE still pending would be delivered at that moment.
    while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return written;
}

void PeerClientProcess::CloseInput() {
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
}

}  // namespace Testing
}  // namespace Vorn
