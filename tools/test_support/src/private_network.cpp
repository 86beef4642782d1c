/*
 * Runs a test body in a forked child with network and mount namespaces of its own, and tells from
 * the child's exit code whether the body passed, failed or could not be given them. The calling
 * process keeps its own network. RunIp works on the network of its caller, which inside a body is
 * the private one.
 */
#include "vorn/test_support/private_network.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include "vorn/test_support/program_run.h"

extern char** environ;

namespace Vorn::Testing {

namespace {

// Differs from the 0 and 1 that carry the body's result.
constexpr int kUnavailable = 77;

bool WriteFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

}  // namespace

bool EnterPrivateNetwork() {
    // Read before unshare: in a new user namespace with no map yet, the ids would read as the
    // overflow id.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid != 0) {
        // Without privileges, gid_map can be written only after setgroups is denied. The map "0
        // 1000 1" makes user 1000 appear as root inside.
        if (::unshare(CLONE_NEWUSER) != 0 || !WriteFile("/proc/self/setgroups", "deny") ||
            !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            return false;
        }
    }
    // The mounts turn private first, so that the new sysfs does not spread to the namespace the
    // process came from.
    return ::unshare(CLONE_NEWNET | CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("sysfs", "/sys", "sysfs", 0, nullptr) == 0;
}

bool RunIp(const std::string& arguments) {
    // Words are split at blanks with no quoting, so no single argument can hold a blank.
    std::vector<std::string> words{"ip"};
    std::istringstream split(arguments);
    for (std::string word; split >> word;) {
        words.push_back(word);
    }
    std::vector<char*> argv = CStrings(words);
    pid_t child = 0;
    if (::posix_spawnp(&child, "ip", nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

PrivateNetworkRun RunInPrivateNetwork(const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child < 0) {
        return PrivateNetworkRun::Failed;
    }
    if (child == 0) {
        if (!EnterPrivateNetwork()) {
            ::_exit(kUnavailable);
        }
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return PrivateNetworkRun::Failed;
    }
    if (WEXITSTATUS(status) == kUnavailable) {
        return PrivateNetworkRun::Unavailable;
    }
    return WEXITSTATUS(status) == 0 ? PrivateNetworkRun::Passed : PrivateNetworkRun::Failed;
}

}  // namespace Vorn::Testing
