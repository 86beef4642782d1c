#pragma once

#include <sys/types.h>

#include <string>
#include <system_error>

namespace Vorn::Platform {

// A folder that holds named events, with the rules its owner class imposes.
struct EventNamespace {
    std::string folder;
    bool privileged;  // root's folder: writable by root alone, files readable by all

    // Root's folder for a process running as root, the shared folder otherwise. The parent of
    // both is /run/vorn/events and /dev/shm/vorn-events, or VORN_NAMED_EVENTS_DIR when set.
    static EventNamespace ForThisProcess();
    static EventNamespace Privileged();

    // Creates the folder when missing; fails when it is not what this class must trust.
    std::error_code Prepare() const;
    mode_t FileMode() const { return privileged ? 0644 : 0666; }
    std::string PathOf(const std::string& fileName) const { return folder + "/" + fileName; }
};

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
