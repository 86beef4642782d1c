#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Vorn {

// Tells a waiting thread that files it reads may have changed, so that it can sleep instead of
// looking again and again: one descriptor (inotify) to wait on for reading, then TakeChanges.
// Changes by any process count. A file whose folder does not exist yet is watched through its
// nearest existing folder above, and the watch follows the folders down as they appear (or up
// again when they go). Nothing is read from the files themselves: a change only says "look again".
class FileChangeWatch {
public:
    // What counts as a change of a watched file; a mask of these.
    enum Change : std::uint32_t {
        Written = 1,  // its contents were written or truncated
        Made = 2,     // created, or renamed or moved into place
        Removed = 4,  // deleted, or renamed or moved away
    };

    FileChangeWatch();
    ~FileChangeWatch();
    FileChangeWatch(const FileChangeWatch&) = delete;
    FileChangeWatch& operator=(const FileChangeWatch&) = delete;

    // Watches one file (an absolute path) for the changes in `changes`. Changes from here on
    // count; look at the file after adding it.
    void AddFile(const std::string& path, std::uint32_t changes);
    // Watches every entry of a folder (an absolute path) in the same way.
    void AddFolder(const std::string& path, std::uint32_t changes);

    // False when some file cannot be watched now (no inotify instance or watch left, or a folder
    // on its way that may not be read): the caller then has to look again by itself now and then.
    bool Complete() const { return complete_; }
    // Readable when something may have changed; -1 when nothing can be watched. It may be another
    // descriptor after TakeChanges.
    int Descriptor() const { return inotify_; }
    // Reads what is pending, without waiting: true when a watched file changed, events were lost,
    // or a folder on the way to a watched file appeared or went (the watch then follows it).
    bool TakeChanges();

private:
    struct Entry {
        std::string folder;
        std::string name;  // empty: every entry of the folder
        std::uint32_t events = 0;
    };
    // What one inotify watch stands for: the entry (its index) whose folder it watches, or the
    // name of the next folder on the way down to an entry's folder.
    struct Interest {
        std::size_t entry = 0;
        std::string nextFolder;  // empty: the entry's own folder
    };
    using Interests = std::map<int, std::vector<Interest>>;

    void Add(Entry entry);
    // Watches the entry's folder, or the nearest existing folder above it; false when neither
    // can be watched.
    bool WatchOnTheWay(int inotify, std::size_t entry, Interests& interests) const;
    // Replaces the inotify instance by one made for every entry as the folders stand now.
    void Arm();
    // Reads the pending events; `rearm` is set when a folder on the way appeared or went.
    bool ReadEvents(bool& rearm);

    std::vector<Entry> entries_;
    Interests interests_;
    int inotify_ = -1;
    bool complete_ = true;
};

}  // namespace Vorn
