/*
 * Registers callbacks under text keys and calls them when a key changes. One map leads from id to
 * watch, the other from key to ids; both are guarded by the same mutex and must change together.
 * Notify collects the callbacks under the lock but runs them after releasing it.
 */
#include "vorn/config/watch_table.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace Vorn {

int WatchTable::AddWatch(const std::string& key, Callback callback) {
    // Shared ownership lets Notify hold on to a callback whose watch is removed in the meantime.
    auto shared = std::make_shared<const Callback>(std::move(callback));
    std::lock_guard<std::mutex> lock(mutex_);
    const int id = ++lastId_;
    watchesById_.emplace(id, Watch{key, std::move(shared)});
    idsByKey_.emplace(key, id);
    return id;
}

void WatchTable::RemoveWatch(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto watch = watchesById_.find(id);
    if (watch == watchesById_.end()) {
        return;
    }
    // Several watches can share a key, so the entry is picked by id. The key is read from the
    // watch, which is therefore erased last.
    auto range = idsByKey_.equal_range(watch->second.key);
    for (auto entry = range.first; entry != range.second; ++entry) {
        if (entry->second == id) {
            idsByKey_.erase(entry);
            break;
        }
    }
    watchesById_.erase(watch);
}

void WatchTable::RemoveWatches(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto range = idsByKey_.equal_range(key);
    for (auto entry = range.first; entry != range.second; ++entry) {
        watchesById_.erase(entry->second);
    }
    idsByKey_.erase(range.first, range.second);
}

void WatchTable::ClearWatches() {
    std::lock_guard<std::mutex> lock(mutex_);
    watchesById_.clear();
    idsByKey_.clear();
}

void WatchTable::Notify(const std::string& lookupKey, const std::string& changedKey) const {
    // These copies let a callback add or remove watches without deadlocking on mutex_. A watch
    // removed after the copy is still called this one time.
    std::vector<std::pair<int, std::shared_ptr<const Callback>>> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto range = idsByKey_.equal_range(lookupKey);
        for (auto entry = range.first; entry != range.second; ++entry) {
            due.emplace_back(entry->second, watchesById_.at(entry->second).callback);
        }
    }
    if (due.empty()) {
        return;
    }
    // Ids grow with every registration, so their order is the registration order.
    std::sort(due.begin(), due.end(),
              [](const auto& left, const auto& right) { return left.first < right.first; });
    for (const auto& watch : due) {
        try {
            (*watch.second)(changedKey);
        } catch (const std::exception&) {
            // One failing watcher must not keep the others from hearing of the change.
        }
    }
}

}  // namespace Vorn
