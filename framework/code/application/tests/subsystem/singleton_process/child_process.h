#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// A child process with pipes on its standard input and output.
class ChildProcess {
public:
    // Starts program with arguments; with `user` set, the child runs as that uid and gid. With
    // `gate` set, the child has that descriptor as its descriptor 3.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 std::optional<uid_t> user = std::nullopt, std::optional<int> gate = std::nullopt);
    ~ChildProcess();

    // The next line of the child's output; empty at its end, or when nothing came for 30 s.
    std::string ReadLine();
    void WriteLine(const std::string& line);
    void Kill(int signal);
    // Closes the child's input and waits for its end: the exit status, or 128 + the signal that
    // ended it.
    int Wait();

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffered_;
    std::optional<int> status_;
};
