#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "vorn/registry/hive_location.h"
#include "vorn/registry/key_path.h"
#include "vorn/registry/look_again_after_write.h"

namespace Vorn::Registry {

// Waits for the next change of one key of a hive: its values or the names of its sub-keys, or,
// with `subtree`, anything below it too. Changes made by any process count. The key's contents
// are taken when the watch is made, and the hive's file is watched with inotify; each time the
// file or the log or journal beside it is written, the key is read again and compared, and once
// more a moment later, since a commit shows after its last write. A commit that touches other
// keys does not count, and readers of the hive wake nobody. A key that appears, disappears or
// becomes unreadable has changed.
class KeyWatch {
public:
    enum class Outcome { Changed, Cancelled };

    // Throws RegistryError when the hive's folder cannot be watched.
    KeyWatch(const HiveFile& file, KeyPath key, bool subtree);
    ~KeyWatch();
    KeyWatch(const KeyWatch&) = delete;
    KeyWatch& operator=(const KeyWatch&) = delete;

    // Blocks until the key changed or Cancel was called; one thread waits at a time.
    Outcome Wait();
    // Ends a Wait at once, and every later one; safe from any thread.
    void Cancel();
    bool IsCancelled() const { return cancelled_.load(); }
    // Whether the key differs from what it was when the watch was made, without waiting.
    bool HasChanged() const;

private:
    bool WatchFolder(const std::string& folder);
    void CloseDescriptors();
    std::string ReadState() const;
    // Reads the pending inotify events; true when one may be a commit to the hive.
    bool HiveFilesTouched();
    bool MayBeCommit(const std::string& name, std::uint32_t mask) const;

    HiveFile file_;
    KeyPath key_;
    bool subtree_;
    std::string hiveName_;
    int inotify_ = -1;
    int wakeUp_ = -1;  // an eventfd that Cancel writes
    std::atomic<bool> cancelled_{false};
    std::string baseline_;
    LookAgainAfterWrite lookAgain_;  // touched by the waiting thread alone
};

}  // namespace Vorn::Registry
