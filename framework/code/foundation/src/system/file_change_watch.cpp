/*
 * Tells a caller whether watched files or folders changed, using one inotify instance. Each entry
 * is a folder plus an optional file name, and WatchOnTheWay puts its watch on that folder or,
 * while it does not exist, on the nearest ancestor that does. interests_ maps each watch back to
 * the entries that rely on it. TakeChanges drains the queue without blocking and, when a folder on
 * the way came or went, calls Arm to place all watches afresh. complete_ turns false when an entry
 * could not be watched.
 */
#include "vorn/system/file_change_watch.h"

#include <errno.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace Vorn {
namespace {

// A file moved into a folder raises no IN_CREATE, so both events are needed to notice an arrival.
constexpr std::uint32_t kAppeared = IN_CREATE | IN_MOVED_TO;
constexpr std::uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF;

std::uint32_t EventsFor(std::uint32_t changes) {
    std::uint32_t events = 0;
    if ((changes & FileChangeWatch::Written) != 0) {
        events |= IN_MODIFY;
    }
    if ((changes & FileChangeWatch::Made) != 0) {
        events |= kAppeared;
    }
    if ((changes & FileChangeWatch::Removed) != 0) {
        events |= IN_DELETE | IN_MOVED_FROM;
    }
    return events;
}

// A bare name such as "a.txt" has no parent path, so its folder is the current one, ".".
std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

std::string NameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// With a trailing slash NameOf would give an empty name, which WatchOnTheWay reads as having
// reached the entry's own folder. "/srv/logs/" becomes "/srv/logs", and "/" is left alone.
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

}  // namespace

FileChangeWatch::FileChangeWatch() = default;

FileChangeWatch::~FileChangeWatch() {
    if (inotify_ >= 0) {
        close(inotify_);
    }
}

void FileChangeWatch::AddFile(const std::string& path, std::uint32_t changes) {
    Add({FolderOf(path), NameOf(path), EventsFor(changes)});
}

void FileChangeWatch::AddFolder(const std::string& path, std::uint32_t changes) {
    Add({WithoutTrailingSlash(path), "", EventsFor(changes)});
}

// Adds to the instance in use: making a new one here could lose a change of an earlier entry.
void FileChangeWatch::Add(Entry entry) {
    entries_.push_back(std::move(entry));
    if (inotify_ < 0 && entries_.size() == 1) {
        inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    }
    if (inotify_ < 0 || !WatchOnTheWay(inotify_, entries_.size() - 1, interests_)) {
        complete_ = false;
    }
}

// Climbs until a folder can be watched. For "/a/b/c" where only "/a" exists, it fails on "/a/b/c"
// and "/a/b", then watches "/a" for the arrival of "b". An empty next means that the entry's own
// folder is being watched.
bool FileChangeWatch::WatchOnTheWay(int inotify, std::size_t entry, Interests& interests) const {
    std::string folder = entries_[entry].folder;
    std::string next;
    for (;;) {
        const std::uint32_t events = next.empty() ? entries_[entry].events : kAppeared;
        // IN_MASK_ADD: several entries may share a folder.
        const int watch = inotify_add_watch(inotify, folder.c_str(),
                                            events | kFolderGone | IN_ONLYDIR | IN_MASK_ADD);
        if (watch >= 0) {
            // inotify returns the same number for a folder already watched in this instance, so
            // interests are appended, not replaced.
            interests[watch].push_back({entry, next});
            return true;
        }
        if ((errno != ENOENT && errno != ENOTDIR) || folder == "/" || folder == ".") {
            return false;  // no watch left, or a folder that may not be read
        }
        next = NameOf(folder);
        folder = FolderOf(folder);
    }
}

// Builds a complete new set of watches before closing the old instance. Watch numbers belong to
// one instance, so inotify_ and interests_ have to be replaced together. Events still queued in
// the old instance are dropped with it.
void FileChangeWatch::Arm() {
    const int fresh = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    Interests interests;
    bool complete = fresh >= 0;
    for (std::size_t entry = 0; fresh >= 0 && entry < entries_.size(); ++entry) {
        // The call stands before && complete so that one failed entry does not keep the later ones
        // from being watched.
        complete = WatchOnTheWay(fresh, entry, interests) && complete;
    }
    if (inotify_ >= 0) {
        close(inotify_);
    }
    inotify_ = fresh;
    interests_ = std::move(interests);
    complete_ = complete;
}

bool FileChangeWatch::ReadEvents(bool& rearm) {
    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = inotify_ >= 0 ? read(inotify_, buffer, sizeof buffer) : -1;
        if (length <= 0) {
            return changed;  // drained (EAGAIN)
        }
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // The offset moves on before any continue below, so a skipped event cannot stall the
            // loop.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                changed = true;  // events were lost: look again
                continue;
            }
            // After a move the watch would follow the folder to its new place, away from the path
            // asked for, so the watches are placed again.
            if ((event->mask & (IN_IGNORED | kFolderGone)) != 0) {
                changed = rearm = true;  // a watched folder went
                continue;
            }
            const auto found = interests_.find(event->wd);
            if (found == interests_.end()) {
                continue;
            }
            // The kernel pads the name with zeros and counts them in len, so the length is
            // measured; the comparison with an entry's name would fail otherwise.
            const std::string name =
                event->len > 0 ? std::string(event->name, strnlen(event->name, event->len)) : "";
            for (const Interest& interest : found->second) {
                const Entry& entry = entries_[interest.entry];
                if (!interest.nextFolder.empty()) {
                    // A folder on the way appeared: follow it down; the file may be there already.
                    if (name == interest.nextFolder && (event->mask & kAppeared) != 0) {
                        changed = rearm = true;
                    }
                } else if ((event->mask & entry.events) != 0 &&
                           (entry.name.empty() || entry.name == name)) {
                    changed = true;
                }
            }
        }
    }
}

bool FileChangeWatch::TakeChanges() {
    bool rearm = false;
    const bool changed = ReadEvents(rearm);
    if (rearm) {
        // What changed meanwhile is for the caller to see: it looks again after a true.
        Arm();
    }
    return changed;
}

}  // namespace Vorn
