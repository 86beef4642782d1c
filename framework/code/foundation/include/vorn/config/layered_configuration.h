#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vorn/config/configuration.h"

namespace Vorn {

class LayeredConfigurationImpl;

// Several configurations answering as one. A read is answered by the first layer, in asking
// order, that knows the key; a write lands in a writeable layer; watches on the layered
// configuration hear only of changes that a read through it can see.
//
// Layers may be added while other threads read and write through it.
class LayeredConfiguration : public Configuration {
public:
    struct Layer {
        std::shared_ptr<Configuration> config;
        int priority = 0;  // lower is asked first
        bool writeable = false;
        std::string name;  // for Find; may be empty and need not be unique
        int watchId = 0;   // the change forwarder on the layer; 0 when it has no watches
    };

    LayeredConfiguration();
    ~LayeredConfiguration() override;
    LayeredConfiguration(const LayeredConfiguration&) = delete;
    LayeredConfiguration& operator=(const LayeredConfiguration&) = delete;

    // Among layers of equal priority the one added last is asked first.
    void Add(std::shared_ptr<Configuration> config, const std::string& name, bool writeable,
             int priority);
    void Add(std::shared_ptr<Configuration> config, bool writeable, int priority);

    // The first layer, in asking order, with exactly this name; empty when there is none.
    std::shared_ptr<Configuration> Find(const std::string& name) const;

    // Removes the first layer, in asking order, with exactly this name (the empty name finds a
    // layer added without one), or whose configuration is `config`; nothing when none matches.
    // The layered configuration stops asking the layer and relaying its changes at once. A
    // reader on another thread may still be walking an older layer list, so the layer's
    // configuration is let go only when the layered configuration ends. Not named Remove:
    // Remove(key) is the configuration's, and removes a key.
    void RemoveLayer(const std::string& name);
    void RemoveLayer(const std::shared_ptr<Configuration>& config);

    // A layer whose read throws a std::exception is skipped.
    bool GetRaw(const std::string& key, std::string& value) const override;
    // Writes go to the first writeable layer that holds the key, else to the first writeable
    // layer; with none, NotFoundException.
    void SetRaw(const std::string& key, const std::string& value) override;
    bool GetRawList(const std::string& key, std::vector<std::string>& values) const override;
    void SetRawList(const std::string& key, const std::vector<std::string>& values) override;
    void AddRaw(const std::string& key, const std::string& value) override;
    void EnumerateRaw(const std::string& key, std::vector<std::string>& names) const override;
    // Removes the key from the first writeable layer that holds it, if any.
    void RemoveRaw(const std::string& key) override;

    int AddWatch(const std::string& key, WatchCallback callback) override;
    void RemoveWatch(int id) override;
    void ClearWatches() override;
    void RemoveWatches(const std::string& key) override;

private:
    template <typename Write>
    void WriteThrough(const std::string& key, Write write);

    // Shared with the change forwarders on the layers, which hold it weakly.
    std::shared_ptr<LayeredConfigurationImpl> impl_;
};

}  // namespace Vorn
