#include "vorn/named_event/named_event.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "event_namespace.h"
#include "shared_event_state.h"

namespace Vorn::Platform {
namespace {

// A handle that may only read cannot be woken by Interrupt, so its sleeps are cut into slices.
constexpr auto kReadOnlySleepSlice = std::chrono::milliseconds(200);

std::error_code LastError() {
    return {errno, std::system_category()};
}

struct MappedFile {
    int fd = -1;
    SharedEventState* state = nullptr;
};

// Maps the state through an open file description of its own. A holder mark lives as long as the
// description it was taken on, and a mapping keeps its description open until the kernel has torn
// the mapping down, which for a killed process with several threads comes up to a tenth of a second
// after its parent has reaped it: a mark on the mapped description would still show the dead holder
// as live to the next start. The mark's own description goes with the process's descriptors.
SharedEventState* Map(int fd, bool writable) {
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

bool IsUsableEventFile(int fd, bool mustBeRoots) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_size >= static_cast<off_t>(sizeof(SharedEventState)) &&
           (!mustBeRoots || info.st_uid == 0);
}

}  // namespace

struct NamedEvent::Handle {
    EventNamespace space;
    std::string path;
    int fd = -1;
    SharedEventState* state = nullptr;
    bool writable = false;

    ~Handle() {
        if (state != nullptr) {
            ::munmap(state, sizeof(SharedEventState));
        }
        if (!writable) {
            ::close(fd);
            return;
        }
        NamespaceLock lock(space);
        struct stat ours {};
        ::fstat(fd, &ours);
        ::close(fd);  // drops this handle's holder mark
        if (!lock.Error()) {
            RemoveWhenLastHolder(ours);
        }
    }

    // The file goes with its last holder, unless a newer event already took its name.
    void RemoveWhenLastHolder(const struct stat& ours) const {
        const int current = OpenPlainFile(path, O_RDONLY);
        if (current < 0) {
            return;
        }
        struct stat info {};
        if (::fstat(current, &info) == 0 && info.st_dev == ours.st_dev &&
            info.st_ino == ours.st_ino && !HasLiveHolder(current)) {
            ::unlink(path.c_str());
        }
        ::close(current);
    }
};

// The event under `path` when a live holder has it, else null; `error` is set when a live holder
// has it but it cannot be used. The handle may signal only an event of this account's own; any
// other it may only wait on, so that no account writes into another's.
std::unique_ptr<NamedEvent::Handle> NamedEvent::OpenHeldEvent(const EventNamespace& space,
                                                              const std::string& path,
                                                              std::error_code& error) {
    int fd = OpenPlainFile(path, O_RDONLY);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info {};
    if (!IsUsableEventFile(fd, space.privileged) || !HasLiveHolder(fd) || ::fstat(fd, &info) != 0) {
        ::close(fd);
        return nullptr;
    }
    const bool own = info.st_uid == ::geteuid();
    if (own) {
        // Reopened through the descriptor rather than the name, so that it is the same file.
        const int writable =
            ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDWR | O_CLOEXEC);
        ::close(fd);
        if (writable < 0) {
            error = LastError();
            return nullptr;
        }
        fd = writable;
        if ((info.st_mode & 07777) != EventNamespace::kFileMode) {
            ::fchmod(fd, EventNamespace::kFileMode);  // an older version let every account write
        }
    }
    SharedEventState* state = Map(fd, own);
    if (state == nullptr || !state->LooksValid()) {
        if (state != nullptr) {
            ::munmap(state, sizeof(SharedEventState));
        }
        ::close(fd);
        error = std::make_error_code(std::errc::invalid_argument);
        return nullptr;
    }
    if (own) {
        TakeHolderSlot(fd);
    }
    auto handle = std::make_unique<NamedEvent::Handle>();
    handle->space = space;
    handle->path = path;
    handle->fd = fd;
    handle->state = state;
    handle->writable = own;
    return handle;
}

// An ordinary account may see, and wait on, the event of a root program of the same name.
std::unique_ptr<NamedEvent::Handle> NamedEvent::AttachToRootsEvent(const std::string& fileName) {
    const EventNamespace space = EventNamespace::Privileged();
    struct stat folder {};
    if (::lstat(space.folder.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
        folder.st_uid != 0 || (folder.st_mode & 022) != 0) {
        return nullptr;
    }
    std::error_code unusable;
    return OpenHeldEvent(space, space.PathOf(fileName), unusable);
}

NamedEvent::NamedEvent(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

NamedEvent::~NamedEvent() = default;

NamedEvent::OpenResult NamedEvent::Create(const std::string& name, ResetMode resetMode,
                                          bool initiallySignalled) {
    const std::string fileName = FileNameFor(name);
    EventNamespace space = EventNamespace::ForThisProcess();
    if (!space.privileged) {
        if (auto roots = AttachToRootsEvent(fileName)) {
            return {{}, std::unique_ptr<NamedEvent>(new NamedEvent(std::move(roots))), true, {}};
        }
    }
    if (space.privileged) {
        // Made by root, the shared folder belongs to no ordinary account, so that it serves them
        // all: the service, running from the start, makes it before any user can.
        std::string ignored;
        EventNamespace::Shared().Prepare(ignored);
    }
    std::string why;
    if (auto error = space.Prepare(why)) {
        return {error, nullptr, false, why};
    }
    NamespaceLock lock(space);
    if (lock.Error()) {
        return {lock.Error(), nullptr, false, {}};
    }
    const std::string path = space.PathOf(fileName);
    std::error_code unusable;
    if (auto held = OpenHeldEvent(space, path, unusable)) {
        return {{}, std::unique_ptr<NamedEvent>(new NamedEvent(std::move(held))), true, {}};
    }
    if (unusable) {
        return {unusable, nullptr, false, {}};  // never replace an event that a holder has
    }
    auto handle = std::make_unique<Handle>();
    handle->space = space;
    handle->path = path;
    handle->writable = true;

    // None, or one its holders left behind: publish a fresh file under the name. Whatever anyone
    // did to the old file (locks included) stays with the old file.
    const std::string draft = space.PathOf(".draft-" + std::to_string(::geteuid()) + "-" +
                                           std::to_string(::getpid()) + "-" + fileName);
    ::unlink(draft.c_str());
    handle->fd = ::open(draft.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (handle->fd < 0) {
        return {LastError(), nullptr, false, {}};
    }
    std::error_code error;
    if (::fchmod(handle->fd, EventNamespace::kFileMode) != 0 ||
        ::ftruncate(handle->fd, sizeof(SharedEventState)) != 0) {
        error = LastError();
    } else if ((handle->state = Map(handle->fd, true)) == nullptr) {
        error = LastError();
    } else if (!handle->state->Initialise(resetMode == ResetMode::Manual, initiallySignalled) ||
               !TakeHolderSlot(handle->fd)) {
        error = std::make_error_code(std::errc::resource_unavailable_try_again);
    } else if (::rename(draft.c_str(), handle->path.c_str()) != 0) {
        error = LastError();
        if (errno == EPERM || errno == EACCES) {
            // The sticky folder keeps another account's file, even one its holders left behind.
            why = handle->path + " belongs to another account; it goes when that account's " +
                  "program ends, or remove it (as root)";
        }
    }
    if (error) {
        ::unlink(draft.c_str());
        handle->writable = false;  // nothing was published, so nothing to remove on close
        return {error, nullptr, false, why};
    }
    return {{}, std::unique_ptr<NamedEvent>(new NamedEvent(std::move(handle))), false, {}};
}

bool NamedEvent::CanSignal() const {
    return handle_->writable;
}

bool NamedEvent::Set() {
    SharedEventState& state = *handle_->state;
    if (!handle_->writable || !state.Lock()) {
        return false;
    }
    state.signalled.store(1);
    state.Unlock();
    state.WakeAll();
    return true;
}

bool NamedEvent::Reset() {
    SharedEventState& state = *handle_->state;
    if (!handle_->writable || !state.Lock()) {
        return false;
    }
    state.signalled.store(0);
    state.Unlock();
    return true;
}

void NamedEvent::Interrupt() {
    interrupted_ = true;
    if (handle_->writable) {
        handle_->state->WakeAll();
    }
}

NamedEvent::WaitResult NamedEvent::Wait(std::optional<std::chrono::milliseconds> timeout) {
    using Clock = std::chrono::steady_clock;
    SharedEventState& state = *handle_->state;
    const bool manual = state.manualReset != 0;
    if (!handle_->writable && !manual) {
        return WaitResult::Failed;  // it could not consume the signal
    }
    std::optional<Clock::time_point> deadline;
    if (timeout) {
        deadline = Clock::now() + *timeout;
    }
    for (;;) {
        if (interrupted_) {
            return WaitResult::Interrupted;
        }
        std::uint32_t seen = 0;
        if (handle_->writable) {
            if (!state.Lock()) {
                return WaitResult::Failed;
            }
            seen = state.sequence.load();
            const bool signalled = state.signalled.load() != 0;
            if (signalled && !manual) {
                state.signalled.store(0);
            }
            state.Unlock();
            if (signalled) {
                return WaitResult::Signalled;
            }
        } else {
            seen = state.sequence.load();
            if (state.signalled.load() != 0) {
                return WaitResult::Signalled;
            }
        }
        // Interrupt sets the flag before it changes the sequence: checked after reading it, no
        // interruption can fall between this test and the sleep unnoticed.
        if (interrupted_) {
            return WaitResult::Interrupted;
        }
        if (deadline && Clock::now() >= *deadline) {
            return WaitResult::TimedOut;
        }
        auto sleepUntil = deadline;
        if (!handle_->writable) {
            const auto slice = Clock::now() + kReadOnlySleepSlice;
            sleepUntil = deadline ? std::min(*deadline, slice) : slice;
        }
        state.SleepWhile(seen, sleepUntil);
    }
}

}  // namespace Vorn::Platform
