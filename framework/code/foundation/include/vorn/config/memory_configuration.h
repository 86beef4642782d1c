#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vorn/config/configuration.h"

namespace Vorn {

// Thread-safe configuration that keeps its values in memory and tells its watchers about every
// change: first the watchers of the changed key, then those of every key (the empty key).
// Empty keys (and keys starting with a NUL) are never stored.
class MemoryConfiguration : public virtual Configuration {
public:
    using ValueMap = std::map<std::string, std::vector<std::string>>;

    MemoryConfiguration();
    ~MemoryConfiguration() override;
    MemoryConfiguration(const MemoryConfiguration&) = delete;
    MemoryConfiguration& operator=(const MemoryConfiguration&) = delete;

    bool Has(const std::string& key) const override;

    bool GetRaw(const std::string& key, std::string& value) const override;
    void SetRaw(const std::string& key, const std::string& value) override;
    bool GetRawList(const std::string& key, std::vector<std::string>& values) const override;
    void SetRawList(const std::string& key, const std::vector<std::string>& values) override;
    void AddRaw(const std::string& key, const std::string& value) override;
    void EnumerateRaw(const std::string& key, std::vector<std::string>& names) const override;
    // Removes the key and every key below it and announces the key, also when nothing was
    // there. The empty key removes nothing: Clear empties the store.
    void RemoveRaw(const std::string& key) override;

    int AddWatch(const std::string& key, WatchCallback callback) override;
    void RemoveWatch(int id) override;
    void ClearWatches() override;
    void RemoveWatches(const std::string& key) override;

    // Removes every key without telling anyone; the watches stay.
    virtual void Clear();
    // Sets several keys to one value each in one step: a reader, or a save of the store, sees
    // all of them or none. Then announces each key that changed, in the order given.
    virtual void SetRaws(const std::vector<std::pair<std::string, std::string>>& values);

    // A copy of every key with its values, in byte order of the keys.
    ValueMap Snapshot() const;

private:
    struct Store;
    void Announce(const std::string& key);

    std::unique_ptr<Store> store_;
};

}  // namespace Vorn
