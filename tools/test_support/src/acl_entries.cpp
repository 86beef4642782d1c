#include "vorn/test_support/acl_entries.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace Vorn::Testing {

namespace {

constexpr const char* kSetfacl = "/usr/bin/setfacl";

// Runs setfacl with the arguments; its exit status, or -1 when it did not run to its end.
int RunSetfacl(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kSetfacl));
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, kSetfacl, nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string AddAclEntries(const std::string& path, const std::string& entries) {
    if (access(kSetfacl, X_OK) != 0) {
        return "setfacl is not installed (package acl)";
    }
    const int status = RunSetfacl({"-m", entries, path});
    if (status != 0) {
        return "setfacl -m " + entries + " " + path + " ended with status " +
               std::to_string(status);
    }
    return std::string();
}

std::string WhyNoAcls(const std::string& folder) {
    const std::string probe = folder + "/acl-probe";
    const int descriptor = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return "no file can be made in " + folder;
    }
    close(descriptor);
    std::string whyNot = AddAclEntries(probe, "u:root:r,m::r");
    unlink(probe.c_str());
    if (!whyNot.empty()) {
        return "the file system of " + folder + " keeps no access-control lists: " + whyNot;
    }
    return std::string();
}

}  // namespace Vorn::Testing
