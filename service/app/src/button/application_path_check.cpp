#include "button/application_path_check.h"

#include <sys/stat.h>

#include <filesystem>

#include "libs/common/utils/launcher_start.h"
#include "libs/common/utils/others_can_change.h"
#include "libs/common/utils/path_walk.h"
#include "vorn/process/user_rights.h"

namespace libs {
namespace button {

namespace {

constexpr const char* kNothingThere = "nothing is there";

bool HasControlCharacter(const std::string& path) {
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            return true;
        }
    }
    return false;
}

// A symbolic link must lead to something of the link's own owner or of root.
std::string RefuseForeignLink(const std::string& entry, const struct stat& status, int) {
    if (!S_ISLNK(status.st_mode)) {
        return std::string();
    }
    struct stat target {};
    if (stat(entry.c_str(), &target) != 0) {
        return kNothingThere;
    }
    if (target.st_uid != status.st_uid && target.st_uid != 0) {
        return "the link " + entry + " leads to another user's file";
    }
    return std::string();
}

// The checks that look at the file system, made with the rights of the one who runs them;
// `program` tells whether the file is executable.
std::string RefuseWhatIsThere(const std::string& path, bool& program) {
    if (std::string refused = common::utils::WalkPath(path, &RefuseForeignLink); !refused.empty()) {
        return refused;
    }
    struct stat target {};
    if (stat(path.c_str(), &target) != 0) {
        return kNothingThere;
    }
    if (!S_ISREG(target.st_mode)) {
        return "it is not a plain file";
    }
    program = (target.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    if (!program && std::filesystem::path(path).extension().empty()) {
        return "it is neither a program nor a document";
    }
    return std::string();
}

// A launcher or a program that every press would refuse to start (FunctionApplication starts
// the one and the other, and opens any other file): kept, it would only fail later.
std::string RefuseWhatWouldNotStart(const Vorn::Processes::SessionUser& user,
                                    const std::string& path, bool program) {
    if (common::utils::IsLauncherFile(path)) {
        const common::utils::LauncherStart start = common::utils::StartOfLauncher(user, path);
        return start.argv.empty() && start.url.empty() ? start.problem : std::string();
    }
    return program ? common::utils::RefuseChangeableByOthers(user, path) : std::string();
}

}  // namespace

std::string RefuseApplicationPath(const Vorn::Processes::SessionUser& user,
                                  const std::string& path) {
    if (path.empty()) {
        return std::string();
    }
    if (HasControlCharacter(path)) {
        return "the path holds a control character";
    }
    if (path.front() != '/') {
        return "the path is not absolute";
    }
    std::string refused = "the user's rights cannot be taken on";
    bool program = false;
    Vorn::Processes::RunWithUserRights(user, [&] { refused = RefuseWhatIsThere(path, program); });
    if (!refused.empty()) {
        return refused;
    }
    return RefuseWhatWouldNotStart(user, path, program);
}

}  // namespace button
}  // namespace libs
