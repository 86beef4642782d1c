#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vorn/config/layered_configuration.h"
#include "vorn/config/watch_table.h"

namespace Vorn {

// The private part of LayeredConfiguration: the layer list and its own watch table.
//
// The layer list is published copy-on-write: each Add builds a new list and swaps it in, and
// every list ever published is kept until the layered configuration ends, so readers take the
// current list with one atomic load and walk it without a lock while another thread adds.
class LayeredConfigurationImpl {
public:
    using Layer = LayeredConfiguration::Layer;
    using LayerList = std::vector<Layer>;

    LayeredConfigurationImpl();

    const LayerList& Layers() const { return *current_.load(std::memory_order_acquire); }
    void Insert(Layer layer);
    // Takes the first layer for which `matches` is true out of the list; nothing when none.
    std::optional<Layer> Extract(const std::function<bool(const Layer&)>& matches);

    // Tells the watchers of the layered configuration about key.
    void Announce(const std::string& key) const;

    // Called by a layer's forwarder when that layer changed key: announced only when that
    // layer is the one a read of key through the layered configuration now reaches.
    void OnLayerChanged(const std::string& key, const Configuration* layer) const;

    WatchTable& Watches() { return watches_; }

private:
    std::mutex addMutex_;
    std::vector<std::unique_ptr<const LayerList>> published_;
    std::atomic<const LayerList*> current_;
    WatchTable watches_;
};

}  // namespace Vorn
