#include "button/application_path_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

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

// As many links as the kernel follows in one path before it gives up (ELOOP).
constexpr int kMostLinks = 40;

// The names of a path, in reverse order, for a walk that takes them from the back.
void PushNamesReversed(const std::string& path, std::vector<std::string>& names) {
    std::vector<std::string> forward;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) {
            forward.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    names.insert(names.end(), forward.rbegin(), forward.rend());
}

// Resolves an absolute path name by name as the kernel does, and checks every symbolic link met
// on the way, in the path itself or in a link's target: each must lead to something of the
// link's own owner or of root. Why not; empty when every link passes.
std::string RefuseLinksAlong(const std::string& path) {
    std::vector<std::string> names;
    PushNamesReversed(path, names);
    std::string resolved;  // without links; empty for "/"
    int links = 0;
    while (!names.empty()) {
        const std::string name = std::move(names.back());
        names.pop_back();
        if (name == ".") {
            continue;
        }
        if (name == "..") {
            resolved.erase(std::min(resolved.rfind('/'), resolved.size()));
            continue;
        }
        const std::string next = resolved + "/" + name;
        struct stat link {};
        if (lstat(next.c_str(), &link) != 0) {
            return "nothing is there";
        }
        if (!S_ISLNK(link.st_mode)) {
            resolved = next;
            continue;
        }
        struct stat target {};
        std::error_code error;
        const std::filesystem::path to = std::filesystem::read_symlink(next, error);
        if (++links > kMostLinks || error || stat(next.c_str(), &target) != 0) {
            return "nothing is there";
        }
        if (target.st_uid != link.st_uid && target.st_uid != 0) {
            return "the link " + next + " leads to another user's file";
        }
        if (to.is_absolute()) {
            resolved.clear();
        }
        PushNamesReversed(to.string(), names);
    }
    return std::string();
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
    if (std::string refused = RefuseLinksAlong(path); !refused.empty()) {
        return refused;
    }
    struct stat target {};
    if (stat(path.c_str(), &target) != 0) {
        return "nothing is there";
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
