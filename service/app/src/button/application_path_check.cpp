#include "button/application_path_check.h"

#include <sys/stat.h>

#include <filesystem>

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
std::string RefuseForeignLink(const std::string& entry, const struct stat& status) {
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

// The checks that look at the file system, made with the rights of the one who runs them.
std::string RefuseWhatIsThere(const std::string& path) {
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
    const bool executable = (target.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    if (!executable && std::filesystem::path(path).extension().empty()) {
        return "it is neither a program nor a document";
    }
    return std::string();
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
    Vorn::Processes::RunWithUserRights(user, [&] { refused = RefuseWhatIsThere(path); });
    return refused;
}

}  // namespace button
}  // namespace libs
