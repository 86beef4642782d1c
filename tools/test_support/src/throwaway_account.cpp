#include "vorn/test_support/throwaway_account.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "vorn/test_support/program_run.h"

namespace Vorn {
namespace Testing {
namespace {

constexpr const char* kUserAdd = "/usr/sbin/useradd";
constexpr const char* kUserDel = "/usr/sbin/userdel";
constexpr const char* kGroupAdd = "/usr/sbin/groupadd";
constexpr const char* kGroupDel = "/usr/sbin/groupdel";
// useradd and userdel give up at once when another program holds the account files' lock (other
// tests may be making accounts at the same moment): they are tried again for this long.
constexpr std::chrono::seconds kLockPatience{60};
constexpr int kNameInUse = 9;  // useradd's exit status for a name that exists

// The exit statuses of both tools for account files they could not update (or lock).
bool FilesBusy(int status) {
    return status == 1 || status == 10;
}

// Runs the tool until it succeeds, fails for a reason other than busy account files, or patience
// ends.
int RunToolPatiently(const std::vector<std::string>& arguments) {
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    for (;;) {
        const int status = RunToEnd(arguments);
        if (!FilesBusy(status) || std::chrono::steady_clock::now() > deadline) {
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

constexpr const char* kNamePrefix = "vorn-t";
constexpr const char* kGroupPrefix = "vorn-g";

// "vorn-t<process id>-<count>": the process that made the account can be told by its name.
std::string UniqueName(const char* prefix = kNamePrefix) {
    static std::atomic<int> counter{0};
    return prefix + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

// Whether a name of `prefix` was made by a process that has ended.
bool MadeByEndedProcess(const std::string& name, const char* prefix) {
    if (name.rfind(prefix, 0) != 0) {
        return false;
    }
    const long pid = std::atol(name.c_str() + std::strlen(prefix));
    return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes the accounts that test processes killed before they could remove their own left behind.
void RemoveAccountsOfEndedRuns() {
    std::vector<std::string> stale;
    setpwent();
    while (const passwd* entry = getpwent()) {
        if (MadeByEndedProcess(entry->pw_name, kNamePrefix)) {
            stale.push_back(entry->pw_name);
        }
    }
    endpwent();
    for (const auto& name : stale) {
        RunToolPatiently({kUserDel, name});
    }
}

// Removes the groups that killed test processes left behind: the throwaway groups (`prefix`
// kGroupPrefix) or the accounts' own groups (kNamePrefix), once their accounts are gone.
void RemoveGroupsOfEndedRuns(const char* prefix) {
    std::vector<std::string> stale;
    setgrent();
    while (const group* entry = getgrent()) {
        if (MadeByEndedProcess(entry->gr_name, prefix)) {
            stale.push_back(entry->gr_name);
        }
    }
    endgrent();
    for (const auto& name : stale) {
        RunToolPatiently({kGroupDel, name});
    }
}

std::string JoinedNames(const std::vector<std::string>& names) {
    std::string joined;
    for (const auto& name : names) {
        joined += (joined.empty() ? "" : ",") + name;
    }
    return joined;
}

// The options of useradd for the account's primary group.
std::vector<std::string> PrimaryGroupOptions(PrimaryGroup primaryGroup) {
    if (primaryGroup == PrimaryGroup::OwnGroup) {
        return {"--user-group"};
    }
    return {"--no-user-group", "--gid", "nogroup"};
}

}  // namespace

std::unique_ptr<ThrowawayAccount> ThrowawayAccount::Create(std::string& whyNot,
                                                           const std::string& home,
                                                           PrimaryGroup primaryGroup) {
    if (geteuid() != 0) {
        whyNot = "making a throwaway account needs root";
        return nullptr;
    }
    if (access(kUserAdd, X_OK) != 0 || access(kUserDel, X_OK) != 0) {
        whyNot = "useradd and userdel are not installed";
        return nullptr;
    }
    RemoveAccountsOfEndedRuns();
    RemoveGroupsOfEndedRuns(kNamePrefix);
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::string name = UniqueName();
        std::vector<std::string> command = {kUserAdd, "--system", "--no-create-home", "--shell",
                                            "/usr/sbin/nologin"};
        const std::vector<std::string> groupOptions = PrimaryGroupOptions(primaryGroup);
        command.insert(command.end(), groupOptions.begin(), groupOptions.end());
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
        return std::unique_ptr<ThrowawayAccount>(new ThrowawayAccount(
            name, entry->pw_uid, entry->pw_gid, primaryGroup == PrimaryGroup::OwnGroup));
    }
    whyNot = "every throwaway account name tried is in use";
    return nullptr;
}

ThrowawayAccount::ThrowawayAccount(std::string name, uid_t uid, gid_t gid, bool ownGroup)
    : name_(std::move(name)), uid_(uid), gid_(gid), ownGroup_(ownGroup) {}

ThrowawayAccount::~ThrowawayAccount() {
    RunToolPatiently({kUserDel, name_});
    // userdel takes the account's own group along only where login.defs says so.
    if (ownGroup_ && getgrnam(name_.c_str()) != nullptr) {
        RunToolPatiently({kGroupDel, name_});
    }
}

}  // namespace Testing
}  // namespace Vorn

namespace Vorn {
namespace Testing {

std::unique_ptr<ThrowawayGroup> ThrowawayGroup::Create(std::string& whyNot,
                                                       const std::vector<std::string>& members) {
    if (geteuid() != 0) {
        whyNot = "making a throwaway group needs root";
        return nullptr;
    }
    if (access(kGroupAdd, X_OK) != 0 || access(kGroupDel, X_OK) != 0) {
        whyNot = "groupadd and groupdel are not installed";
        return nullptr;
    }
    RemoveGroupsOfEndedRuns(kGroupPrefix);
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::string name = UniqueName(kGroupPrefix);
        std::vector<std::string> command = {kGroupAdd, "--system"};
        if (!members.empty()) {
            command.insert(command.end(), {"--users", JoinedNames(members)});
        }
        command.push_back(name);
        const int status = RunToolPatiently(command);
        if (status == kNameInUse) {
            continue;
        }
        if (status != 0) {
            whyNot = "groupadd failed with status " + std::to_string(status);
            return nullptr;
        }
        const group* entry = getgrnam(name.c_str());
        if (!entry) {
            RunToolPatiently({kGroupDel, name});
            whyNot = "the new group " + name + " cannot be found";
            return nullptr;
        }
        return std::unique_ptr<ThrowawayGroup>(new ThrowawayGroup(name, entry->gr_gid));
    }
    whyNot = "every throwaway group name tried is in use";
    return nullptr;
}

ThrowawayGroup::ThrowawayGroup(std::string name, gid_t gid) : name_(std::move(name)), gid_(gid) {}

ThrowawayGroup::~ThrowawayGroup() {
    RunToolPatiently({kGroupDel, name_});
}

}  // namespace Testing
}  // namespace Vorn
