/*
 * Stores configuration values in memory as lists of strings under dotted keys and tells watchers
 * about changes. A single value is a list of one, so the single and list setters share
 * Store::Replace, which also reports whether anything changed. Setters, AddRaw and RemoveRaw edit
 * under the store's mutex, release it and then announce, so a watch callback can read or write the
 * same configuration without deadlocking.
 */
#include "vorn/config/memory_configuration.h"

#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "vorn/config/watch_table.h"

namespace Vorn {

// Values are found by hash, which keeps reads through several layers cheap; the byte-ordered key
// set serves enumeration, subtree removal and snapshots.
struct MemoryConfiguration::Store {
    mutable std::mutex mutex;
    // Holds the same keys as orderedKeys; Entry, RemoveRaw and Clear each update both while the
    // mutex is held.
    std::unordered_map<std::string, std::vector<std::string>> values;
    std::set<std::string> orderedKeys;
    WatchTable watches;

    // Finds the list of a key or creates an empty one, adding the key to the ordered set only on
    // creation. The caller holds the mutex, and the reference is good until that key is erased.
    std::vector<std::string>& Entry(const std::string& key) {
        const auto entry = values.try_emplace(key);
        if (entry.second) {
            orderedKeys.insert(key);
        }
        return entry.first->second;
    }

    // With the mutex held; whether the key's values changed.
    bool Replace(const std::string& key, std::vector<std::string> replacement) {
        std::vector<std::string>& stored = Entry(key);
        // Writing the value already stored counts as no change, which keeps the setters from
        // announcing it.
        if (stored == replacement) {
            return false;
        }
        stored = std::move(replacement);
        return true;
    }
};

namespace {

bool IsStorableKey(const std::string& key) {
    return !key.empty() && key[0] != '\0';
}

// For the key "a" this accepts "a" and "a.b" but not "ab", since the character after the match
// must be a dot.
bool IsAtOrBelow(const std::string& candidate, const std::string& key) {
    return candidate.compare(0, key.size(), key) == 0 &&
           (candidate.size() == key.size() || candidate[key.size()] == '.');
}

}  // namespace

MemoryConfiguration::MemoryConfiguration() : store_(std::make_unique<Store>()) {}

MemoryConfiguration::~MemoryConfiguration() = default;

bool MemoryConfiguration::Has(const std::string& key) const {
    std::lock_guard<std::mutex> lock(store_->mutex);
    return store_->values.count(key) != 0;
}

bool MemoryConfiguration::GetRaw(const std::string& key, std::string& value) const {
    std::lock_guard<std::mutex> lock(store_->mutex);
    const auto entry = store_->values.find(key);
    // A key can exist with an empty list, stored by SetRawList; Has finds it, but there is no
    // single value to return.
    if (entry == store_->values.end() || entry->second.empty()) {
        return false;
    }
    value = entry->second.front();
    return true;
}

void MemoryConfiguration::SetRaw(const std::string& key, const std::string& value) {
    if (!IsStorableKey(key)) {
        return;
    }
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(store_->mutex);
        changed = store_->Replace(key, {value});
    }
    if (changed) {
        Announce(key);
    }
}

void MemoryConfiguration::SetRaws(const std::vector<std::pair<std::string, std::string>>& values) {
    // Changed keys are collected and announced only after the whole batch is stored, so a callback
    // for the first key already sees the values of the last.
    std::vector<std::string> changed;
    {
        std::lock_guard<std::mutex> lock(store_->mutex);
        for (const auto& [key, value] : values) {
            if (IsStorableKey(key) && store_->Replace(key, {value})) {
                changed.push_back(key);
            }
        }
    }
    for (const std::string& key : changed) {
        Announce(key);
    }
}

bool MemoryConfiguration::GetRawList(const std::string& key,
                                     std::vector<std::string>& values) const {
    std::lock_guard<std::mutex> lock(store_->mutex);
    const auto entry = store_->values.find(key);
    if (entry == store_->values.end()) {
        return false;
    }
    // An empty stored list returns true yet leaves the caller's values as they were.
    if (!entry->second.empty()) {
        values = entry->second;
    }
    return true;
}

void MemoryConfiguration::SetRawList(const std::string& key,
                                     const std::vector<std::string>& values) {
    if (!IsStorableKey(key)) {
        return;
    }
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(store_->mutex);
        changed = store_->Replace(key, values);
    }
    if (changed) {
        Announce(key);
    }
}

void MemoryConfiguration::AddRaw(const std::string& key, const std::string& value) {
    if (!IsStorableKey(key)) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(store_->mutex);
        store_->Entry(key).push_back(value);
    }
    // Appending makes the list longer each time, so this announces without comparing, unlike the
    // setters.
    Announce(key);
}

void MemoryConfiguration::EnumerateRaw(const std::string& key,
                                       std::vector<std::string>& names) const {
    // The trailing dot keeps siblings out: listing "a" looks for "a." and so skips "ab". An empty
    // key gives an empty prefix, which lists the top-level names.
    const std::string prefix = key.empty() ? std::string() : key + ".";
    std::unordered_set<std::string> listed;
    std::lock_guard<std::mutex> lock(store_->mutex);
    // Every key with the prefix lies in one run of the ordered map, starting at its lower bound.
    const auto& keys = store_->orderedKeys;
    for (auto entry = keys.lower_bound(prefix); entry != keys.end(); ++entry) {
        const std::string& candidate = *entry;
        if (candidate.compare(0, prefix.size(), prefix) != 0) {
            break;
        }
        // Cuts out one name after the prefix. For the prefix "a.", the key "a.b.c" gives "b"; for
        // "a.b" no dot is found and substr takes the rest of the key.
        const std::size_t dot = candidate.find('.', prefix.size());
        std::string child = candidate.substr(prefix.size(), dot - prefix.size());
        // Names can repeat with others in between, as "b", "b-x" and "b.c" sort in that order and
        // give "b" twice, so comparing with the previous name would not be enough.
        if (listed.insert(child).second) {
            names.push_back(std::move(child));
        }
    }
}

void MemoryConfiguration::RemoveRaw(const std::string& key) {
    // An empty key would match every entry; wiping the whole store is what Clear is for.
    if (key.empty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(store_->mutex);
        auto& keys = store_->orderedKeys;
        auto entry = keys.lower_bound(key);
        // The run of keys starting with the key may mix in unrelated ones: "a-b" sorts between "a"
        // and "a.b". They are stepped over rather than ending the loop.
        while (entry != keys.end() && entry->compare(0, key.size(), key) == 0) {
            if (IsAtOrBelow(*entry, key)) {
                // The value goes first because *entry is the key string itself, which the next
                // line destroys.
                store_->values.erase(*entry);
                entry = keys.erase(entry);
            } else {
                ++entry;
            }
        }
    }
    Announce(key);
}

// Empties the store without announcing anything; watches stay registered.
void MemoryConfiguration::Clear() {
    std::lock_guard<std::mutex> lock(store_->mutex);
    store_->values.clear();
    store_->orderedKeys.clear();
}

MemoryConfiguration::ValueMap MemoryConfiguration::Snapshot() const {
    ValueMap snapshot;
    std::lock_guard<std::mutex> lock(store_->mutex);
    // Walking the keys in order makes the end of the snapshot the right hint for each insertion.
    // The at call relies on each ordered key having an entry in values.
    for (const std::string& key : store_->orderedKeys) {
        snapshot.emplace_hint(snapshot.end(), key, store_->values.at(key));
    }
    return snapshot;
}

int MemoryConfiguration::AddWatch(const std::string& key, WatchCallback callback) {
    return store_->watches.AddWatch(key, std::move(callback));
}

void MemoryConfiguration::RemoveWatch(int id) {
    store_->watches.RemoveWatch(id);
}

void MemoryConfiguration::ClearWatches() {
    store_->watches.ClearWatches();
}

void MemoryConfiguration::RemoveWatches(const std::string& key) {
    store_->watches.RemoveWatches(key);
}

// Notifies under the key itself and then under the empty key, which is where a listener for
// changes of any key registers.
void MemoryConfiguration::Announce(const std::string& key) {
    store_->watches.Notify(key, key);
    store_->watches.Notify(std::string(), key);
}

}  // namespace Vorn
