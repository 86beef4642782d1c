#include "vorn/config/layered_configuration.h"

#include <exception>
#include <optional>
#include <unordered_set>
#include <utility>

#include "config/layered_configuration_impl.h"
#include "vorn/foundation/exception.h"

namespace Vorn {

namespace {

using Layer = LayeredConfiguration::Layer;
using LayerList = LayeredConfigurationImpl::LayerList;

// The first writeable layer holding key, else the first writeable layer; null when none.
const Layer* WriteTarget(const LayerList& layers, const std::string& key) {
    const Layer* firstWriteable = nullptr;
    for (const Layer& layer : layers) {
        if (!layer.writeable) {
            continue;
        }
        if (layer.config->Has(key)) {
            return &layer;
        }
        if (firstWriteable == nullptr) {
            firstWriteable = &layer;
        }
    }
    return firstWriteable;
}

// Asks the layers in order until one answers; a layer whose read fails must not hide the layers
// after it.
template <typename Read>
bool AnyLayerAnswers(const LayerList& layers, Read read) {
    for (const Layer& layer : layers) {
        try {
            if (read(*layer.config)) {
                return true;
            }
        } catch (const std::exception&) {
            // Skipped for this read only.
        }
    }
    return false;
}

// Registers on the layer a watch that forwards its changes to the layered configuration. The
// forwarder holds the private part weakly, so a layer that outlives the layered configuration
// never calls into it.
int RegisterForwarder(Configuration& layer, const std::weak_ptr<LayeredConfigurationImpl>& impl) {
    const Configuration* source = &layer;
    try {
        return layer.AddWatch(std::string(), [impl, source](const std::string& key) {
            if (auto alive = impl.lock()) {
                alive->OnLayerChanged(key, source);
            }
        });
    } catch (const NotImplementedException&) {
        return 0;
    }
}

// Stops relaying the changes of a layer that was taken out of the list.
void StopRelaying(const std::optional<Layer>& removed) {
    if (!removed || removed->watchId == 0) {
        return;
    }
    try {
        removed->config->RemoveWatch(removed->watchId);
    } catch (const std::exception&) {
        // The layer is no longer in the list, so a late change of it is never announced.
    }
}

}  // namespace

LayeredConfiguration::LayeredConfiguration()
    : impl_(std::make_shared<LayeredConfigurationImpl>()) {}

LayeredConfiguration::~LayeredConfiguration() {
    for (const Layer& layer : impl_->Layers()) {
        if (layer.watchId == 0) {
            continue;
        }
        try {
            layer.config->RemoveWatch(layer.watchId);
        } catch (...) {
            // The weak hold in the forwarder already keeps the layer from calling back.
        }
    }
}

void LayeredConfiguration::Add(std::shared_ptr<Configuration> config, const std::string& name,
                               bool writeable, int priority) {
    Layer layer{std::move(config), priority, writeable, name, 0};
    layer.watchId = RegisterForwarder(*layer.config, impl_);
    impl_->Insert(std::move(layer));
}

void LayeredConfiguration::Add(std::shared_ptr<Configuration> config, bool writeable,
                               int priority) {
    Add(std::move(config), std::string(), writeable, priority);
}

std::shared_ptr<Configuration> LayeredConfiguration::Find(const std::string& name) const {
    for (const Layer& layer : impl_->Layers()) {
        if (layer.name == name) {
            return layer.config;
        }
    }
    return nullptr;
}

void LayeredConfiguration::RemoveLayer(const std::string& name) {
    StopRelaying(impl_->Extract([&](const Layer& layer) { return layer.name == name; }));
}

void LayeredConfiguration::RemoveLayer(const std::shared_ptr<Configuration>& config) {
    StopRelaying(impl_->Extract([&](const Layer& layer) { return layer.config == config; }));
}

bool LayeredConfiguration::GetRaw(const std::string& key, std::string& value) const {
    return AnyLayerAnswers(impl_->Layers(),
                           [&](const Configuration& layer) { return layer.GetRaw(key, value); });
}

bool LayeredConfiguration::GetRawList(const std::string& key,
                                      std::vector<std::string>& values) const {
    return AnyLayerAnswers(
        impl_->Layers(), [&](const Configuration& layer) { return layer.GetRawList(key, values); });
}

template <typename Write>
void LayeredConfiguration::WriteThrough(const std::string& key, Write write) {
    const Layer* target = WriteTarget(impl_->Layers(), key);
    if (target == nullptr) {
        VORN_THROW(NotFoundException, "No writeable configuration object to store the property",
                   key);
    }
    write(*target->config);
    // Layers with watches announce through their forwarder; the others cannot.
    if (target->watchId == 0) {
        impl_->Announce(key);
    }
}

void LayeredConfiguration::SetRaw(const std::string& key, const std::string& value) {
    WriteThrough(key, [&](Configuration& layer) { layer.SetRaw(key, value); });
}

void LayeredConfiguration::SetRawList(const std::string& key,
                                      const std::vector<std::string>& values) {
    WriteThrough(key, [&](Configuration& layer) { layer.SetRawList(key, values); });
}

void LayeredConfiguration::AddRaw(const std::string& key, const std::string& value) {
    WriteThrough(key, [&](Configuration& layer) { layer.AddRaw(key, value); });
}

void LayeredConfiguration::EnumerateRaw(const std::string& key,
                                        std::vector<std::string>& names) const {
    std::unordered_set<std::string> listed;
    std::vector<std::string> layerNames;
    for (const Layer& layer : impl_->Layers()) {
        layerNames.clear();
        layer.config->EnumerateRaw(key, layerNames);
        for (std::string& name : layerNames) {
            if (listed.insert(name).second) {
                names.push_back(std::move(name));
            }
        }
    }
}

void LayeredConfiguration::RemoveRaw(const std::string& key) {
    for (const Layer& layer : impl_->Layers()) {
        if (layer.writeable && layer.config->Has(key)) {
            layer.config->Remove(key);
            return;
        }
    }
}

int LayeredConfiguration::AddWatch(const std::string& key, WatchCallback callback) {
    return impl_->Watches().AddWatch(key, std::move(callback));
}

void LayeredConfiguration::RemoveWatch(int id) {
    impl_->Watches().RemoveWatch(id);
}

void LayeredConfiguration::ClearWatches() {
    impl_->Watches().ClearWatches();
}

void LayeredConfiguration::RemoveWatches(const std::string& key) {
    impl_->Watches().RemoveWatches(key);
}

}  // namespace Vorn
