/*
 * Builds process records from /proc entries, looks them up by id or name, and ends processes
 * through process descriptors. A record is a snapshot taken when its entry was read and is not
 * refreshed afterwards. Only the path is filled in later, by GetPath under pathMutex, which is why
 * copying and moving are written by hand and take that lock. Ending a process first opens a
 * descriptor and then works only through it, so the target cannot change between the signal and
 * the wait.
 */
#include "system/impl/process_impl.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "vorn/system/win_handle.h"

namespace Vorn {
namespace {

std::chrono::system_clock::time_point ToTimePoint(std::int64_t unitsSince1970) {
    // 100-nanosecond units, as the record keeps them.
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>(unitsSince1970)));
}

// A process descriptor holds on to one process: signals sent through it never reach another
// process that later gets the same id.
WinHandle OpenProcessDescriptor(std::uint32_t id) {
    // The raw call returns -1 when the process does not exist or cannot be opened; both Kill
    // overloads test for an invalid handle before using it.
    return WinHandle(static_cast<NativeHandle>(syscall(SYS_pidfd_open, static_cast<pid_t>(id), 0)));
}

// A process descriptor becomes readable when its process terminates. The timeout of -1 waits
// without limit, and a wait interrupted by a signal is started again.
bool WaitUntilEnded(const WinHandle& process) {
    pollfd ended{process.Get(), POLLIN, 0};
    while (poll(&ended, 1, -1) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool KillThrough(const WinHandle& process, bool wait) {
    if (syscall(SYS_pidfd_send_signal, process.Get(), SIGKILL, nullptr, 0) != 0) {
        return false;
    }
    // Without wait, true means only that the signal was accepted; the process may still exist for
    // a moment.
    return !wait || WaitUntilEnded(process);
}

}  // namespace

ProcessImpl::ProcessImpl(const ProcEntry& entry)
    : id(entry.id),
      name(entry.name),
      parentId(entry.parentId),
      sessionId(entry.sessionId),
      creationTime(ToTimePoint(StartTicksToUnixTime(entry.startTicks))),
      startTicks(entry.startTicks) {}

// A mutex cannot be copied, so the new record gets its own. The path goes through LockedPath
// because another thread may be filling it in GetPath at that moment.
ProcessImpl::ProcessImpl(const ProcessImpl& other)
    : id(other.id),
      name(other.name),
      parentId(other.parentId),
      path(other.LockedPath()),
      sessionId(other.sessionId),
      creationTime(other.creationTime),
      startTicks(other.startTicks) {}

// Being noexcept lets a growing vector of records move its elements instead of copying them. The
// path is moved in the body, since the source's lock has to be held for it.
ProcessImpl::ProcessImpl(ProcessImpl&& other) noexcept
    : id(other.id),
      name(std::move(other.name)),
      parentId(other.parentId),
      sessionId(other.sessionId),
      creationTime(other.creationTime),
      startTicks(other.startTicks) {
    std::lock_guard<std::mutex> guard(other.pathMutex);
    path = std::move(other.path);
}

ProcessImpl& ProcessImpl::operator=(const ProcessImpl& other) {
    if (this != &other) {
        // Copying into a temporary first means that a failed allocation leaves this record
        // unchanged. The source's lock is already released when the move locks this record and the
        // temporary.
        ProcessImpl copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ProcessImpl& ProcessImpl::operator=(ProcessImpl&& other) noexcept {
    if (this != &other) {
        // Takes both locks without a fixed order, so two threads assigning a and b to each other
        // cannot deadlock. The self-test above matters here: one mutex must not be locked twice by
        // the same thread.
        std::scoped_lock guard(pathMutex, other.pathMutex);
        id = other.id;
        name = std::move(other.name);
        parentId = other.parentId;
        path = std::move(other.path);
        sessionId = other.sessionId;
        creationTime = other.creationTime;
        startTicks = other.startTicks;
    }
    return *this;
}

std::string ProcessImpl::LockedPath() const {
    std::lock_guard<std::mutex> guard(const_cast<std::mutex&>(pathMutex));
    return path;
}

void ProcessImpl::EnumerateSystemProcesses(const std::function<bool(const ProcEntry&)>& callback) {
    EnumerateProcEntries(callback);
}

namespace {

// A listing usually has a few hundred entries: room for them up front.
constexpr std::size_t kExpectedProcessCount = 500;

template <typename Item>
void ReserveForListing(std::vector<Item>& items) {
    // Compares capacity, not size, so a vector that a caller reuses for repeated listings is not
    // reallocated.
    if (items.capacity() < kExpectedProcessCount) {
        items.reserve(kExpectedProcessCount);
    }
}

}  // namespace

void ProcessImpl::EnumerateIds(std::vector<std::uint32_t>& ids) {
    ReserveForListing(ids);
    EnumerateSystemProcesses([&](const ProcEntry& entry) {
        ids.push_back(entry.id);
        return true;
    });
}

void ProcessImpl::EnumerateAll(std::vector<ProcessImpl>& records) {
    ReserveForListing(records);
    EnumerateSystemProcesses([&](const ProcEntry& entry) {
        records.emplace_back(entry);
        return true;
    });
}

// Gives null for id 0, which is never looked up, and for a process that is gone or cannot be
// parsed.
std::shared_ptr<ProcessImpl> ProcessImpl::FindById(std::uint32_t id) {
    // /proc names each process by its id, so one entry is read instead of the whole list.
    const auto entry = id == 0 ? std::nullopt : ReadProcEntry(id);
    return entry ? std::make_shared<ProcessImpl>(*entry) : nullptr;
}

std::vector<ProcessImpl> ProcessImpl::FindByName(const std::string& name, const std::string& path) {
    std::vector<ProcessImpl> found;
    EnumerateSystemProcesses([&](const ProcEntry& entry) {
        // The name is compared first, so the extra link read happens only for matching names. With
        // a path given, a process whose executable link cannot be read has an empty path and does
        // not match.
        if (entry.name == name && (path.empty() || QueryImagePath(entry.id) == path)) {
            found.emplace_back(entry);
        }
        return true;
    });
    return found;
}

ProcessImpl ProcessImpl::GetCurrent() {
    ProcessImpl current;
    current.id = static_cast<std::uint32_t>(getpid());
    const std::string fullPath = QueryImagePath(current.id);
    const auto slash = fullPath.find_last_of('/');
    current.name = slash == std::string::npos ? fullPath : fullPath.substr(slash + 1);
    // These stay at 4294967295, the unsigned form of -1, if the process cannot read its own entry;
    // startTicks then stays 0 and the creation time below equals the boot time.
    current.parentId = static_cast<std::uint32_t>(-1);
    current.sessionId = static_cast<std::uint32_t>(-1);
    if (const auto entry = ReadProcEntry(current.id)) {
        current.parentId = entry->parentId;
        current.sessionId = entry->sessionId;
        current.startTicks = entry->startTicks;
    }
    current.creationTime = ToTimePoint(StartTicksToUnixTime(current.startTicks));
    return current;
}

std::string ProcessImpl::QueryImagePath(std::uint32_t id) {
    return ReadImagePath(id);
}

// Goes by the id alone: whichever process holds it when the descriptor is opened gets the signal.
// Callers that keep an id for some time have the overload with the expected start.
bool ProcessImpl::Kill(std::uint32_t id, bool wait) {
    if (id == 0) {
        return false;
    }
    const WinHandle process = OpenProcessDescriptor(id);
    return !process.IsInvalid() && KillThrough(process, wait);
}

bool ProcessImpl::Kill(std::uint32_t id, std::uint64_t expectedStart, bool wait) {
    if (id == 0) {
        return false;
    }
    const WinHandle process = OpenProcessDescriptor(id);
    if (process.IsInvalid()) {
        return false;
    }
    // Read after the descriptor is held: if the id now names another process, its start differs.
    const auto entry = ReadProcEntry(id);
    // If the record was made at tick 5000 and the id now belongs to a process started at 9000,
    // nothing is signalled. A process that ended in the meantime has no entry and also gives
    // false.
    if (!entry || entry->startTicks != expectedStart) {
        return false;
    }
    return KillThrough(process, wait);
}

std::string ProcessImpl::GetPath() {
    std::lock_guard<std::mutex> guard(pathMutex);
    // An empty path means "not read yet". A failed read leaves it empty, so the next call tries
    // again; once found, the path is kept even if the process ends.
    if (path.empty()) {
        path = QueryImagePath(id);
    }
    return path;
}

}  // namespace Vorn
