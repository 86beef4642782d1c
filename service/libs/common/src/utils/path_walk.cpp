#include "libs/common/utils/path_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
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

// What a link leads to, read from the link that was looked at; false when it cannot be read or is
// longer than any path the kernel takes.
bool ReadLinkTarget(int descriptor, std::string& target) {
    char buffer[PATH_MAX];
    const ssize_t length = readlinkat(descriptor, "", buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        return false;
    }
    target.assign(buffer, static_cast<std::size_t>(length));
    return true;
}

// Opens the entry itself (a link is not followed, a FIFO not waited for) and hands it to `visit`
// with what it is. For the walk, `status` keeps what it is and `target` what a link leads to.
std::string Visit(const std::string& entry, const PathVisit& visit, struct stat& status,
                  std::string& target) {
    const int descriptor = open(entry.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        return kNothingThere;
    }
    std::string stopped = kNothingThere;
    if (fstat(descriptor, &status) == 0) {
        stopped = visit(entry, status, descriptor);
    }
    if (stopped.empty() && S_ISLNK(status.st_mode) && !ReadLinkTarget(descriptor, target)) {
        stopped = kNothingThere;
    }
    close(descriptor);
    return stopped;
}

}  // namespace

std::string WalkPath(const std::string& path, const PathVisit& visit) {
    if (path.empty() || path.front() != '/') {
        return kNothingThere;
    }
    struct stat status {};
    std::string target;
    if (std::string stopped = Visit("/", visit, status, target); !stopped.empty()) {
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
        if (std::string stopped = Visit(next, visit, status, target); !stopped.empty()) {
            return stopped;
        }
        if (!S_ISLNK(status.st_mode)) {
            resolved = next;
            continue;
        }
        if (++links > kMostLinks) {
            return kNothingThere;
        }
        if (target.front() == '/') {
            resolved.clear();
        }
        PushNamesReversed(target, names);
    }
    return std::string();
}

}  // namespace libs::common::utils
