/*
 * Finds the folders where events of this account and of others may lie. ForThisAccount tries the
 * folder under the accounts root and then the one in the runtime folder, whatever the first try
 * gives; Home and Own only read what it stored. OtherAccountsFolders keeps no state and reads the
 * accounts root anew at each call. Both uses of the accounts root first check who controls it.
 */
#include "account_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "event_folder.h"

namespace Vorn::Platform {
namespace {

constexpr mode_t kSharedFolderMode = 0755;
constexpr mode_t kPersonalFolderMode = 0700;

// Root's, and no account can take another's folder out of it: not writable by others, or sticky.
bool AccountsRootIsTrusted() {
    return IsFolderOf(EventNamespace::AccountsRoot(), 0, true);
}

std::optional<EventNamespace> SharedFolder(std::string& why) {
    if (!AccountsRootIsTrusted()) {
        why = EventNamespace::AccountsRoot() + " is missing or not root's";
        return std::nullopt;
    }
    const uid_t self = ::geteuid();
    EventNamespace space{EventNamespace::AccountsRoot() + "/" + std::to_string(self), self};
    if (const auto error = PrepareOwnFolder(space.folder, kSharedFolderMode, why)) {
        // PrepareOwnFolder words a reason only for a foreign owner or a non-folder; for other
        // errors, such as EACCES, the path and the system's message are put in here.
        if (why.empty()) {
            why = space.folder + ": " + error.message();
        }
        return std::nullopt;
    }
    return space;
}

// $XDG_RUNTIME_DIR, when it is this account's alone, as the session manager makes it.
std::optional<EventNamespace> PersonalFolder(std::string& why) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const uid_t self = ::geteuid();
    struct stat info {};
    // Null and relative values are turned down before lstat sees the path. Mode 0700 passes, while
    // 0750 & 077 leaves 050 and fails.
    if (runtime == nullptr || runtime[0] != '/' || ::lstat(runtime, &info) != 0 ||
        !S_ISDIR(info.st_mode) || info.st_uid != self || (info.st_mode & 077) != 0) {
        why += "; XDG_RUNTIME_DIR names no folder of this account's alone";
        return std::nullopt;
    }
    EventNamespace space{std::string(runtime) + "/vorn-events", self};
    if (PrepareOwnFolder(space.folder, kPersonalFolderMode, why)) {
        return std::nullopt;
    }
    return space;
}

// The uid a folder name stands for; nothing for a name that is no uid.
std::optional<uid_t> UidNamed(const char* name) {
    // strtoull would accept leading blanks and a sign, so the first character must be a digit;
    // this also drops "." and "..".
    if (name[0] < '0' || name[0] > '9') {
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long long value = std::strtoull(name, &end, 10);
    // 4294967295 is (uid_t)-1, which system calls such as chown read as no uid, so 4294967294 is
    // the highest taken; an overflowing number comes back as ULLONG_MAX and fails too.
    if (*end != '\0' || value > static_cast<uid_t>(-2)) {
        return std::nullopt;
    }
    return static_cast<uid_t>(value);
}

}  // namespace

AccountFolders AccountFolders::ForThisAccount() {
    AccountFolders folders;
    folders.shared = SharedFolder(folders.why);
    folders.personal = PersonalFolder(folders.why);
    return folders;
}

const EventNamespace* AccountFolders::Home() const {
    if (shared) {
        return &*shared;
    }
    return personal ? &*personal : nullptr;
}

std::vector<EventNamespace> AccountFolders::Own() const {
    std::vector<EventNamespace> own;
    // Shared before personal, as in Home: ForAccount erases the first entry as the home.
    for (const auto* space : {&shared, &personal}) {
        if (*space) {
            own.push_back(**space);
        }
    }
    return own;
}

std::vector<EventNamespace> OtherAccountsFolders() {
    std::vector<EventNamespace> others;
    if (!AccountsRootIsTrusted()) {
        return others;
    }
    const std::string root = EventNamespace::AccountsRoot();
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(root.c_str()), ::closedir);
    if (!folder) {
        return others;
    }
    while (const dirent* entry = ::readdir(folder.get())) {
        const auto uid = UidNamed(entry->d_name);
        const std::string path = root + "/" + entry->d_name;
        // One that another account made under a uid not its own is ignored.
        if (uid && *uid != ::geteuid() && IsFolderOf(path, *uid)) {
            others.push_back({path, *uid});
        }
    }
    return others;
}

}  // namespace Vorn::Platform
