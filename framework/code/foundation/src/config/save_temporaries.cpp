/*
 * Names the temporary files of saves and clears away those whose process has ended.
 * SaveTemporaryName and SaverOf are two sides of one format, so a change to one needs the same
 * change in the other. The cleanup lists the target's folder, reads the process id out of each
 * matching name, and deletes a file only after checking its process, type and owner.
 */
#include "config/save_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>

namespace Vorn {

namespace {

constexpr const char* kInfix = ".tmp-";

// The digits at text[at...] up to stop (or the end) as a number no larger than limit.
std::optional<unsigned long long> Number(const std::string& text, std::size_t at, std::size_t stop,
                                         unsigned long long limit) {
    // An empty run of digits is not a number, which rejects names such as "app.json.tmp--7".
    if (at >= stop) {
        return std::nullopt;
    }
    unsigned long long value = 0;
    for (std::size_t i = at; i < stop; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
        // Checking after each digit keeps value at or below limit before the next multiplication
        // by ten, so a long run of digits cannot overflow.
        if (value > limit) {
            return std::nullopt;
        }
    }
    return value;
}

// The process id in a temporary name of the file called base; nothing for any other name.
std::optional<pid_t> SaverOf(const std::string& name, const std::string& base) {
    const std::string prefix = base + kInfix;
    if (name.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    // For the base "app.json" and the name "app.json.tmp-1234-7", the prefix is 13 characters
    // long, the dash is found at 17, and 1234 is the process id.
    const std::size_t dash = name.find('-', prefix.size());
    if (dash == std::string::npos) {
        return std::nullopt;
    }
    const auto pid = Number(name, prefix.size(), dash, INT_MAX);
    // Zero is refused because kill would take it to mean the caller's whole process group, not one
    // process.
    if (!pid || *pid == 0 || !Number(name, dash + 1, name.size(), UINT_MAX)) {
        return std::nullopt;
    }
    return static_cast<pid_t>(*pid);
}

bool ProcessIsGone(pid_t pid) {
    // Signal 0 delivers nothing and only tests for existence. Failing with EPERM means the process
    // exists under another account, so only ESRCH counts as gone.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

std::string SaveTemporaryName(const std::string& target, pid_t pid, unsigned number) {
    return target + kInfix + std::to_string(pid) + "-" + std::to_string(number);
}

void RemoveStaleSaveTemporaries(const std::string& target) {
    const std::size_t slash = target.find_last_of('/');
    // "conf/app.json" is searched in "conf", a bare name in the current folder, and "/app.json" in
    // "/", where substr would give an empty path.
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    struct stat targetStatus {};
    const bool haveTarget = ::stat(target.c_str(), &targetStatus) == 0;

    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return;
    }
    // Everything below goes through the open folder, so a folder renamed or replaced meanwhile
    // cannot steer the removal elsewhere.
    const int folderFd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        const auto saver = SaverOf(name, base);
        if (!saver || *saver == ::getpid() || !ProcessIsGone(*saver)) {
            continue;
        }
        struct stat status {};
        // Links are not followed, so a symbolic link is judged as a link and fails the regular
        // file test.
        if (::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode)) {
            continue;
        }
        if (status.st_uid != ::geteuid() && !(haveTarget && status.st_uid == targetStatus.st_uid)) {
            continue;
        }
        ::unlinkat(folderFd, name.c_str(), 0);
    }
    ::closedir(listing);
}

}  // namespace Vorn
