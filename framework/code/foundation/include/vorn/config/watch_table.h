#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Vorn {

// The change watches of one configuration: callbacks registered for a key, or for every key
// under the empty key, and called with the key that changed.
class WatchTable {
public:
    using Callback = std::function<void(const std::string& changedKey)>;

    // Ids count up from 1 and are never reused, also not after ClearWatches.
    int AddWatch(const std::string& key, Callback callback);
    void RemoveWatch(int id);
    void RemoveWatches(const std::string& key);
    void ClearWatches();

    // Calls, in registration order, every callback registered for exactly lookupKey, passing
    // changedKey. Runs the callbacks outside the table's lock, so they may add and remove
    // watches; one added meanwhile is not called by this round. A std::exception escaping a
    // callback is swallowed and the next one still runs; anything else propagates.
    void Notify(const std::string& lookupKey, const std::string& changedKey) const;

private:
    struct Watch {
        std::string key;
        std::shared_ptr<const Callback> callback;
    };

    mutable std::mutex mutex_;
    std::unordered_map<int, Watch> watchesById_;
    std::unordered_multimap<std::string, int> idsByKey_;
    int lastId_ = 0;
};

}  // namespace Vorn
