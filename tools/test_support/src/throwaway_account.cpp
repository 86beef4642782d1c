#include "vorn/test_support/throwaway_account.h"

#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace Vorn {
namespace Testing {
namespace {

constexpr const char* kUserAdd = "/usr/sbin/useradd";
constexpr const char* kUserDel = "/usr/sbin/userdel";
// useradd and userdel give up at once when another program holds the account files' lock (other
// tests may be making accounts at the same moment): they are tried again for this long.
constexpr std::chrono::seconds kLockPatience{60};
constexpr int kNameInUse = 9;  // useradd's exit status for a name that exists

// The exit statuses of both tools for account files they could not update (or lock).
bool FilesBusy(int status) {
    return status == 1 || status == 10;
}

// Runs an account tool with its arguments (no shell); its exit status, or -1.
int RunTool(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the tool until it succeeds, fails for a reason other than busy account files, or patience
// ends.
int RunToolPatiently(const std::vector<std::string>& arguments) {
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    for (;;) {
        const int status = RunTool(arguments);
        if (!FilesBusy(status) || std::chrono::steady_clock::now() > deadline) {
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

constexpr const char* kNamePrefix = "vorn-t";

// "vorn-t<process id>-<count>": the process that made the account can be told by its name.
std::string UniqueName() {
    static std::atomic<int> counter{0};
    return kNamePrefix + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

// Removes the accounts that test processes killed before they could remove their own left behind.
void RemoveAccountsOfEndedRuns() {
    std::vector<std::string> stale;
    setpwent();
    while (const passwd* entry = getpwent()) {
        const std::string name = entry->pw_name;
        if (name.rfind(kNamePrefix, 0) != 0) {
            continue;
        }
        const long pid = std::atol(name.c_str() + std::strlen(kNamePrefix));
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            stale.push_back(name);
        }
    }
    endpwent();
    for (const auto& name : stale) {
        RunToolPatiently({kUserDel, name});
    }
}

}  // namespace

std::unique_ptr<ThrowawayAccount> ThrowawayAccount::Create(std::string& whyNot,
                                                           const std::string& home) {
    if (geteuid() != 0) {
        whyNot = "making a throwaway account needs root";
        return nullptr;
    }
    if (access(kUserAdd, X_OK) != 0 || access(kUserDel, X_OK) != 0) {
        whyNot = "useradd and userdel are not installed";
        return nullptr;
    }
    RemoveAccountsOfEndedRuns();
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::string name = UniqueName();
        std::vector<std::string> command = {
            kUserAdd, "--system", "--no-create-home", "--no-user-group",
            "--gid",  "nogroup",  "--shell",          "/usr/sbin/nologin"};
        if (!home.empty()) {
            command.insert(command.end(), {"--home-dir", home});
        }
        command.push_back(name);
        const int status = RunToolPatiently(command);
        if (status == kNameInUse) {
            continue;  // left behind by an earlier run with the same process id
        }
        if (status != 0) {
            whyNot = "useradd failed with status " + std::to_string(status);
            return nullptr;
        }
        const passwd* entry = getpwnam(name.c_str());
        if (!entry) {
            RunToolPatiently({kUserDel, name});
            whyNot = "the new account " + name + " cannot be found";
            return nullptr;
        }
        return std::unique_ptr<ThrowawayAccount>(
            new ThrowawayAccount(name, entry->pw_uid, entry->pw_gid));
    }
    whyNot = "every throwaway account name tried is in use";
    return nullptr;
}

ThrowawayAccount::ThrowawayAccount(std::string name, uid_t uid, gid_t gid)
    : name_(std::move(name)), uid_(uid), gid_(gid) {}

ThrowawayAccount::~ThrowawayAccount() {
    RunToolPatiently({kUserDel, name_});
}

}  // namespace Testing
}  // namespace Vorn
