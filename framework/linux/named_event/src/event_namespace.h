#pragma once

#include <sys/types.h>

#include <string>
#include <system_error>

namespace Vorn::Platform {

// A folder that holds named events, with the rules its owner class imposes.
struct EventNamespace {
    // Every event file is written by its own account alone and read by all.
    static constexpr mode_t kFileMode = 0644;

    std::string folder;
    bool privileged;  // root's folder: writable by root alone

    // Root's folder for a process running as root, the shared folder otherwise. They are
    // /run/vorn/events and /dev/shm/vorn-events, or "privileged" and "shared" in
    // VORN_NAMED_EVENTS_DIR when that is set.
    static EventNamespace ForThisProcess();
    static EventNamespace Privileged();
    static EventNamespace Shared();

    // Creates the folder when missing: root's 0755, the shared one 01777, where every account may
    // add events but none may remove or replace another's. A folder of the caller's own that
    // lacks those rights (left by an older version) gets them. Fails with EPERM when the folder is
    // not one this class may trust: a link, a folder of an ordinary account other than the
    // caller, one that others may write without the sticky bit, or as root's folder one that is
    // not root's or that others may write. `why` then names the folder and what to do about it.
    std::error_code Prepare(std::string& why) const;
    std::string PathOf(const std::string& fileName) const { return folder + "/" + fileName; }
};

// Opens a plain file without following a link or waiting on a FIFO; -1 with errno set otherwise
// (EINVAL for something other than a plain file).
int OpenPlainFile(const std::string& path, int flags);

// Serialises creating, opening and removing the events of one namespace across processes.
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
// a writer can hold one, so a process that may merely read the file cannot pose as a holder.
bool HasLiveHolder(int fd);
// Takes a free slot; false when every slot is taken (the handle then works without a mark).
bool TakeHolderSlot(int fd);

}  // namespace Vorn::Platform
