#include "libs/common/utils/path_walk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace libs::common::utils {

namespace {

constexpr const char* kNothingThere = "nothing is there";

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

std::string Visit(const std::string& entry, const PathVisit& visit) {
    struct stat status {};
    if (lstat(entry.c_str(), &status) != 0) {
        return kNothingThere;
    }
    return visit(entry, status);
}

}  // namespace

std::string WalkPath(const std::string& path, const PathVisit& visit) {
    if (path.empty() || path.front() != '/') {
        return kNothingThere;
    }
    if (std::string stopped = Visit("/", visit); !stopped.empty()) {
        return stopped;
    }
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
        struct stat status {};
        if (lstat(next.c_str(), &status) != 0) {
            return kNothingThere;
        }
        if (std::string stopped = visit(next, status); !stopped.empty()) {
            return stopped;
        }
        if (!S_ISLNK(status.st_mode)) {
            resolved = next;
            continue;
        }
        std::error_code error;
        const std::filesystem::path to = std::filesystem::read_symlink(next, error);
        if (++links > kMostLinks || error) {
            return kNothingThere;
        }
        if (to.is_absolute()) {
            resolved.clear();
        }
        PushNamesReversed(to.string(), names);
    }
    return std::string();
}

}  // namespace libs::common::utils
