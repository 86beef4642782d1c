#include "event_handle.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vorn::Platform {

// A holder mark lives as long as the description it was taken on, and a mapping keeps its
// description open until the kernel has torn the mapping down, which for a killed process with
// several threads comes up to a tenth of a second after its parent has reaped it: a mark on the
// mapped description would still show the dead holder as live to the next start. The mark's own
// description goes with the process's descriptors.
SharedEventState* MapEventState(int fd, bool writable) {
    const int own = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(),
                           (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (own < 0) {
        return nullptr;
    }
    void* memory = ::mmap(nullptr, sizeof(SharedEventState),
                          writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, own, 0);
    ::close(own);
    if (memory == MAP_FAILED) {
        return nullptr;
    }
    return static_cast<SharedEventState*>(memory);
}

bool IsUsableEventFile(int fd, uid_t owner) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_size >= static_cast<off_t>(sizeof(SharedEventState)) && info.st_uid == owner;
}

NamedEvent::Handle::~Handle() {
    if (!writable) {
        LetGo(false);
        return;
    }
    NamespaceLock lock(space);
    LetGo(!lock.Error());
}

void NamedEvent::Handle::LetGo(bool tidy) {
    if (state != nullptr) {
        ::munmap(state, sizeof(SharedEventState));
        state = nullptr;
    }
    struct stat ours {};
    const bool known = fd >= 0 && ::fstat(fd, &ours) == 0;
    if (fd >= 0) {
        ::close(fd);  // drops this handle's holder mark
        fd = -1;
    }
    if (tidy && writable) {
        if (known) {
            RemoveWhenLastHolder(ours);
        }
        RemoveKnockChannel();
    }
    if (knockFd >= 0) {
        ::close(knockFd);
        knockFd = -1;
    }
    writable = false;  // nothing is left to let go of
}

// Unless a newer event already took its name.
void NamedEvent::Handle::RemoveWhenLastHolder(const struct stat& ours) const {
    const int current = OpenPlainFile(Path(), O_RDONLY);
    if (current < 0) {
        return;
    }
    struct stat info {};
    if (::fstat(current, &info) == 0 && info.st_dev == ours.st_dev && info.st_ino == ours.st_ino &&
        !HasLiveHolder(current)) {
        ::unlink(Path().c_str());
    }
    ::close(current);
}

}  // namespace Vorn::Platform
