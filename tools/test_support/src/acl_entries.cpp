/*
 * Adds access-control entries to a file by running setfacl, and finds out whether a folder's file
 * system takes them by trying it on a probe file. Both functions return an empty string on success
 * and otherwise the reason.
 */
#include "vorn/test_support/acl_entries.h"

#include <fcntl.h>
#include <unistd.h>

#include "vorn/test_support/program_run.h"

namespace Vorn::Testing {

namespace {

constexpr const char* kSetfacl = "/usr/bin/setfacl";

}  // namespace

std::string AddAclEntries(const std::string& path, const std::string& entries) {
    if (access(kSetfacl, X_OK) != 0) {
        return "setfacl is not installed (package acl)";
    }
    const int status = RunToEnd({kSetfacl, "-m", entries, path});
    if (status != 0) {
        return "setfacl -m " + entries + " " + path + " ended with status " +
               std::to_string(status);
    }
    return std::string();
}

std::string WhyNoAcls(const std::string& folder) {
    const std::string probe = folder + "/acl-probe";
    // O_EXCL refuses a name that already exists, so the unlink below removes only a file made
    // here.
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
