#pragma once

#include <sys/types.h>

#include <string>
#include <system_error>

namespace Vorn::Platform {

// A folder that holds the named events of one account.
struct EventNamespace {
    // Every event file is written by its own account alone and read by all.
    static constexpr mode_t kFileMode = 0644;

    std::string folder;
    uid_t owner = 0;  // only event files of this account count in the folder

    // Root's folder: /run/vorn/events, or "privileged" in VORN_NAMED_EVENTS_DIR when that is set.
    static EventNamespace Roots();
    // The folder under which every ordinary account has one of its own: /run/vorn/accounts, or
    // "accounts" in VORN_NAMED_EVENTS_DIR.
    static std::string AccountsRoot();

    std::string PathOf(const std::string& fileName) const { return folder + "/" + fileName; }
};

// Run as root: makes root's folder (0755) and the accounts folder (01777) when missing, as the
// installed tmpfiles.d entry does at boot. Fails with EPERM when root's folder is not one root
// alone controls (a link, another account's, writable by others); `why` then names it and says
// what to do.
std::error_code PrepareRootsFolders(std::string& why);

// Opens a plain file without following a link or waiting on a FIFO; -1 with errno set otherwise
// (EINVAL for something other than a plain file).
int OpenPlainFile(const std::string& path, int flags);

// Serialises creating, opening and removing the events of one namespace. Only the namespace's own
// account can open its lock (0600 in its own folder), so that no other account can hold it.
class NamespaceLock {
public:
    explicit NamespaceLock(const EventNamespace& space);
    ~NamespaceLock();
    NamespaceLock(const NamespaceLock&) = delete;
    NamespaceLock& operator=(const NamespaceLock&) = delete;

    const std::error_code& Error() const { return error_; }

private:
    int fd_ = -1;
    std::error_code error_;
};

// Holder marks: a holder keeps a write lock on one byte of the slot range of the event file. Only
// a writer can hold one, so a process that may merely read the file cannot pose as a holder, and
// the kernel drops the mark when the holder ends, however it ends.
bool HasLiveHolder(int fd);
// Takes a free slot; false when every slot is taken (the handle then works without a mark).
bool TakeHolderSlot(int fd);

}  // namespace Vorn::Platform
