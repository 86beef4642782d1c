/*
 * Keeps the layer list sorted by ascending priority and decides which layer changes reach the
 * watchers. Insert and Extract take turns under one mutex: they copy the current list, edit the
 * copy and publish it, so a reader keeps walking whichever list it loaded.
 */
#include "config/layered_configuration_impl.h"

#include <utility>

namespace Vorn {

LayeredConfigurationImpl::LayeredConfigurationImpl() {
    // An empty list is published first so that Layers has something to dereference before the
    // first Insert.
    published_.push_back(std::make_unique<const LayerList>());
    current_.store(published_.back().get(), std::memory_order_release);
}

void LayeredConfigurationImpl::Insert(Layer layer) {
    std::lock_guard<std::mutex> lock(addMutex_);
    auto next = std::make_unique<LayerList>(Layers());
    auto position = next->begin();
    // With priorities 0, 10 and 20 in the list, a new 10 stops at index 1, so it is read before
    // the older layer of equal priority.
    while (position != next->end() && position->priority < layer.priority) {
        ++position;
    }
    next->insert(position, std::move(layer));
    published_.push_back(std::move(next));
    current_.store(published_.back().get(), std::memory_order_release);
}

std::optional<LayeredConfigurationImpl::Layer> LayeredConfigurationImpl::Extract(
    const std::function<bool(const Layer&)>& matches) {
    std::lock_guard<std::mutex> lock(addMutex_);
    auto next = std::make_unique<LayerList>(Layers());
    for (auto position = next->begin(); position != next->end(); ++position) {
        if (matches(*position)) {
            Layer removed = *position;
            next->erase(position);
            published_.push_back(std::move(next));
            current_.store(published_.back().get(), std::memory_order_release);
            return removed;
        }
    }
    return std::nullopt;
}

void LayeredConfigurationImpl::Announce(const std::string& key) const {
    watches_.Notify(key, key);
    watches_.Notify(std::string(), key);
}

void LayeredConfigurationImpl::OnLayerChanged(const std::string& key,
                                              const Configuration* layer) const {
    // The first layer holding the key ends the search: if layers 0 and 2 both hold it, a change in
    // layer 2 is not announced.
    for (const Layer& candidate : Layers()) {
        if (candidate.config->Has(key)) {
            if (candidate.config.get() == layer) {
                Announce(key);
            }
            return;
        }
    }
}

}  // namespace Vorn
