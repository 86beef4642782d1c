#include "button/application_path_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace libs {
namespace button {

namespace {

bool HasControlCharacter(const std::string& path) {
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string RefuseApplicationPath(const std::string& path) {
    if (path.empty()) {
        return std::string();
    }
    if (HasControlCharacter(path)) {
        return "the path holds a control character";
    }
    if (path.front() != '/') {
        return "the path is not absolute";
    }
    struct stat link {};
    struct stat target {};
    if (lstat(path.c_str(), &link) != 0 || stat(path.c_str(), &target) != 0) {
        return "nothing is there";
    }
    if (S_ISLNK(link.st_mode) && target.st_uid != link.st_uid && target.st_uid != 0) {
        return "the link leads to another user's file";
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

}  // namespace button
}  // namespace libs
