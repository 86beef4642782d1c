#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace VornTest {

// A program started with its own arguments and extra environment variables, whose standard
// output and error are read through one pipe.
class ChildProgram {
public:
    ChildProgram(const std::string& path, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& environment) {
        int pipeEnds[2];
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
            return;
        }
        output_ = pipeEnds[0];
        std::vector<std::string> words{path};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        std::map<std::string, std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text(*entry);
            const auto equals = text.find('=');
            variables[text.substr(0, equals)] =
                equals == std::string::npos ? "" : text.substr(equals + 1);
        }
        for (const auto& variable : environment) {
            variables[variable.first] = variable.second;
        }
        std::vector<std::string> pairs;
        for (const auto& variable : variables) {
            pairs.push_back(variable.first + "=" + variable.second);
        }
        std::vector<char*> envp;
        for (auto& pair : pairs) {
            envp.push_back(pair.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
        // The test runner may block signals; the child gets the default mask.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        if (::posix_spawn(&pid_, path.c_str(), &actions, &attributes, argv.data(), envp.data()) !=
            0) {
            pid_ = -1;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
    }

    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    ~ChildProgram() {
        if (pid_ > 0 && exitStatus_ < 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        if (output_ >= 0) {
            ::close(output_);
        }
    }

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // Reads output until text appears or the program closes its output; true when it appeared.
    bool WaitForOutput(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (text_.find(text) == std::string::npos && output_ >= 0 &&
               std::chrono::steady_clock::now() < deadline) {
            ReadSome(1000);
        }
        return text_.find(text) != std::string::npos;
    }

    // Reads the rest of the output and waits for the end; the exit code, or 128 plus the signal
    // that ended the program.
    int Wait() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (output_ >= 0 && std::chrono::steady_clock::now() < deadline) {
            ReadSome(1000);
        }
        int status = 0;
        if (exitStatus_ < 0 && ::waitpid(pid_, &status, 0) == pid_) {
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return exitStatus_;
    }

    const std::string& Output() const { return text_; }

private:
    // Takes what arrives within the time-out; closes the pipe at the end of the output.
    void ReadSome(int timeoutMs) {
        pollfd watched{output_, POLLIN, 0};
        if (::poll(&watched, 1, timeoutMs) <= 0) {
            return;
        }
        char buffer[4096];
        const ssize_t count = ::read(output_, buffer, sizeof(buffer));
        if (count <= 0) {
            ::close(output_);
            output_ = -1;
            return;
        }
        text_.append(buffer, static_cast<std::size_t>(count));
    }

    pid_t pid_ = -1;
    int output_ = -1;
    int exitStatus_ = -1;
    std::string text_;
};

}  // namespace VornTest
