/*
 * Waits until a registry key, or the whole tree below it, differs from what it was when the watch
 * was made. File events in the hive's folder only tell when to look; the answer comes from reading
 * the key again and comparing its text form with the baseline. Another thread ends the wait
 * through a flag and an eventfd that wakes the poll.
 */
#include "vorn/registry/key_watch.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "hive_owner_rights.h"
#include "vorn/registry/hive.h"
#include "vorn/registry/registry_error.h"

namespace Vorn::Registry {
namespace {

constexpr std::uint32_t kHiveFileEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB;

// Length-prefixed, so that no name or value can pass for another.
void Append(std::string& state, const std::string& text) {
    // A value named a goes in as 2:va, with its marker counted in the length.
    state += std::to_string(text.size());
    state += ':';
    state += text;
}

// Writes the key's values, then its subkey names. Without subtree a change inside a subkey goes
// unseen; only its coming, going or renaming shows.
void AppendKey(const Hive& hive, const KeyPath& key, bool subtree, std::string& state) {
    for (const NamedValue& value : hive.Values(key)) {
        Append(state, "v" + value.name);
        Append(state, std::to_string(value.value.type));
        Append(state, std::string(value.value.data.begin(), value.value.data.end()));
    }
    for (const std::string& name : hive.SubKeys(key)) {
        Append(state, "k" + name);
        if (subtree) {
            KeyPath child = key;
            child.push_back(name);
            state += '{';
            AppendKey(hive, child, true, state);
            state += '}';
        }
    }
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

KeyWatch::KeyWatch(const HiveFile& file, KeyPath key, bool subtree)
    : file_(file), key_(std::move(key)), subtree_(subtree), hiveName_(NameOf(file.path)) {
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wakeUp_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    const std::string folder = FolderOf(file_.path);
    if (inotify_ < 0 || wakeUp_ < 0 || !WatchFolder(folder)) {
        // Copied before the descriptors are closed, since close may change errno.
        const std::string reason = std::strerror(errno);
        CloseDescriptors();
        throw RegistryError(ErrorKind::Failed, "cannot watch " + folder + ": " + reason);
    }
    // After the watch is in place, so that no change slips in between.
    baseline_ = ReadState();
}

// With the file rights the hive is used with: a folder the account cannot reach is not watched.
bool KeyWatch::WatchFolder(const std::string& folder) {
    try {
        const HiveOwnerRights rights(file_.actAs);
        return inotify_add_watch(inotify_, folder.c_str(), kHiveFileEvents) >= 0;
    } catch (const RegistryError&) {
        // The exception carries no errno, and the constructor builds its message from it.
        errno = EPERM;
        return false;
    }
}

KeyWatch::~KeyWatch() {
    CloseDescriptors();
}

void KeyWatch::CloseDescriptors() {
    if (inotify_ >= 0) {
        close(inotify_);
        inotify_ = -1;
    }
    if (wakeUp_ >= 0) {
        close(wakeUp_);
        wakeUp_ = -1;
    }
}

// A missing key and a failed read are states like any other, so a key that is deleted or a hive
// that becomes unreadable counts as a change.
std::string KeyWatch::ReadState() const {
    try {
        const auto hive = Hive::Open(file_, Access::Read);
        if (!hive->KeyExists(key_)) {
            return "missing";
        }
        std::string state = "present";
        AppendKey(*hive, key_, subtree_, state);
        return state;
    } catch (const RegistryError& error) {
        return std::string("unreadable:") + error.what();
    }
}

bool KeyWatch::HasChanged() const {
    return ReadState() != baseline_;
}

// Goes on reading after a hit until the queue is empty, so that old events do not wake the next
// poll.
bool KeyWatch::HiveFilesTouched() {
    alignas(inotify_event) char buffer[4096];
    bool touched = false;
    for (;;) {
        const ssize_t length = read(inotify_, buffer, sizeof buffer);
        if (length <= 0) {
            return touched;  // drained (EAGAIN), or interrupted: poll again
        }
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Events vary in size: the header is followed by len bytes of name, padded with nulls.
            const ssize_t size = static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (offset + size > length) {
                break;
            }
            const std::string name =
                event->len > 0 ? std::string(event->name, strnlen(event->name, event->len)) : "";
            // An overflow means that events were lost, and a commit may have been among them.
            if ((event->mask & IN_Q_OVERFLOW) != 0 || MayBeCommit(name, event->mask)) {
                touched = true;
            }
            offset += size;
        }
    }
}

bool KeyWatch::MayBeCommit(const std::string& name, std::uint32_t mask) const {
    if (name == hiveName_) {
        return true;
    }
    // Readers open the log (and SQLite hands it to the hive's owner at each open, root's
    // readers too), so only a write to it counts; its shared index is written by readers
    // as well and never counts.
    return (mask & IN_MODIFY) != 0 &&
           (name == hiveName_ + "-wal" || name == hiveName_ + "-journal");
}

// A hive write that leaves the watched key as it was just leads to another round.
KeyWatch::Outcome KeyWatch::Wait() {
    for (;;) {
        if (cancelled_.load()) {
            return Outcome::Cancelled;
        }
        pollfd fds[2] = {{inotify_, POLLIN, 0}, {wakeUp_, POLLIN, 0}};
        const int ready = poll(fds, 2, lookAgain_.PollTimeout(LookAgainAfterWrite::Clock::now()));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            // The descriptors are ours and valid: nothing to wait on is left, so report what
            // can still be seen.
            return HasChanged() ? Outcome::Changed : Outcome::Cancelled;
        }
        // Asked again after the poll, so that a cancel wins over a change seen in the same round.
        if (cancelled_.load()) {
            return Outcome::Cancelled;
        }
        bool look = false;
        if (ready > 0 && HiveFilesTouched()) {
            lookAgain_.WriteSeen(LookAgainAfterWrite::Clock::now());
            look = true;
        }
        // TakeDue stands first so that it runs even when look is already true; a due look left in
        // place would make the next poll return at once.
        look = lookAgain_.TakeDue(LookAgainAfterWrite::Clock::now()) || look;
        if (look && HasChanged()) {
            return Outcome::Changed;
        }
    }
}

void KeyWatch::Cancel() {
    // Set before the wake-up, so that the woken thread finds it. Neither the flag nor the eventfd
    // is reset here, so later waits end at once too.
    cancelled_.store(true);
    const std::uint64_t one = 1;
    (void)!write(wakeUp_, &one, sizeof one);
}

}  // namespace Vorn::Registry
