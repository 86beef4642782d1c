#include "session_leader.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "vorn/test_support/ending_with_test.h"
#include "vorn/test_support/program_run.h"

namespace vellix {
namespace testing {

namespace {

// The program a leader runs: it only has to be there.
const std::vector<std::string> kStaying = {"/bin/sleep", "600"};

// The children below are copies of the test's process, whose other threads may hold locks: they
// make system calls alone until they execute a program.

// Becomes the account (its group alone) and executes the program; never returns.
[[noreturn]] void RunAs(const Vorn::Testing::ThrowawayAccount& account, char* const* argv,
                        char* const* environment) {
    if (setgroups(0, nullptr) == 0 && setgid(account.Gid()) == 0 && setuid(account.Uid()) == 0) {
        execve(argv[0], argv, environment);
    }
    _exit(127);
}

// The decimal digits of a process id into `text` (room for 12), allocating nothing.
void WriteNumber(pid_t number, char* text) {
    char reversed[12];
    int length = 0;
    do {
        reversed[length++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0 && length < 11);
    for (int i = 0; i < length; ++i) {
        text[i] = reversed[length - 1 - i];
    }
    text[length] = '\0';
}

}  // namespace

SessionLeader::SessionLeader(const Vorn::Testing::ThrowawayAccount& account,
                             std::vector<std::string> environment) {
    std::vector<std::string> command = Vorn::Testing::EndingWithTest(kStaying);
    const std::vector<char*> argv = Vorn::Testing::CStrings(command);
    const std::vector<char*> envp = Vorn::Testing::CStrings(environment);
    pid_ = fork();
    if (pid_ == 0) {
        RunAs(account, argv.data(), envp.data());
    }
}

SessionLeader::~SessionLeader() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

RootSessionLeader::RootSessionLeader(const Vorn::Testing::ThrowawayAccount& account,
                                     std::vector<std::string> environment) {
    // The account's process ends with the root one: the ending program is told the root
    // process's id in place of the test's.
    std::vector<std::string> command = Vorn::Testing::EndingWithTest(kStaying);
    char leaderText[12] = {};
    std::vector<char*> argv = Vorn::Testing::CStrings(command);
    argv[1] = leaderText;
    const std::vector<char*> envp = Vorn::Testing::CStrings(environment);
    const pid_t test = getpid();
    int told[2];
    if (pipe2(told, O_CLOEXEC) != 0) {
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(told[0]);
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != test) {
            _exit(127);
        }
        const pid_t started = fork();
        if (started == 0) {
            WriteNumber(getppid(), leaderText);
            RunAs(account, argv.data(), envp.data());
        }
        (void)!write(told[1], &started, sizeof started);
        close(told[1]);
        while (started > 0 && waitpid(started, nullptr, 0) < 0 && errno == EINTR) {
        }
        _exit(0);
    }
    close(told[1]);
    if (pid_ > 0 && read(told[0], &started_, sizeof started_) != sizeof started_) {
        started_ = -1;
    }
    close(told[0]);
}

RootSessionLeader::~RootSessionLeader() {
    if (pid_ <= 0) {
        return;
    }
    // The root process reaps the account's and ends, so that nothing of the account's is left
    // once it is reaped here.
    if (started_ > 0) {
        kill(started_, SIGKILL);
    } else {
        kill(pid_, SIGKILL);
    }
    waitpid(pid_, nullptr, 0);
}

}  // namespace testing
}  // namespace vellix
