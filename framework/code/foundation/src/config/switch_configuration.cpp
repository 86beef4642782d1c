/*
 * Answers reads from one of several named configurations, picked anew for each key, and refuses
 * writes. Switch sets the current name, and Choose turns that name and the key into the
 * configuration that GetRaw, GetRawList and EnumerateRaw then ask. Add, RemoveConfiguration and
 * Get manage the named set by exact name.
 */
#include "vorn/config/switch_configuration.h"

#include <utility>

#include "vorn/foundation/exception.h"

namespace Vorn {

namespace {

[[noreturn]] void RefuseWrite(const std::string& key) {
    VORN_THROW(NotImplementedException, "SwitchConfiguration Mustn't Modify", key);
}

}  // namespace

SwitchConfiguration::SwitchConfiguration(const std::string& defaultName, bool nameMatching)
    : defaultName_(defaultName), nameMatching_(nameMatching) {}

SwitchConfiguration::~SwitchConfiguration() = default;

// Tries the configuration with exactly the current name, then partial name matches, then the
// default. The pointer is borrowed from configurations_, so it must not be kept past the entry's
// removal.
const Configuration* SwitchConfiguration::Choose(const std::string& key) const {
    const auto current = configurations_.find(currentName_);
    if (current != configurations_.end() && current->second->Has(key)) {
        return current->second.get();
    }
    if (nameMatching_) {
        for (const auto& entry : configurations_) {
            // The registered name must be part of the current one, not the reverse: with
            // "server-eu" current, an entry named "server" matches. The first match holding the
            // key wins, in the container's order.
            if (currentName_.find(entry.first) != std::string::npos && entry.second->Has(key)) {
                return entry.second.get();
            }
        }
    }
    // The default is returned without asking whether it holds the key; the read made on it settles
    // that. Null means no configuration has the default name.
    const auto fallback = configurations_.find(defaultName_);
    return fallback == configurations_.end() ? nullptr : fallback->second.get();
}

bool SwitchConfiguration::GetRaw(const std::string& key, std::string& value) const {
    const Configuration* chosen = Choose(key);
    return chosen != nullptr && chosen->GetRaw(key, value);
}

bool SwitchConfiguration::GetRawList(const std::string& key,
                                     std::vector<std::string>& values) const {
    const Configuration* chosen = Choose(key);
    return chosen != nullptr && chosen->GetRawList(key, values);
}

void SwitchConfiguration::EnumerateRaw(const std::string& key,
                                       std::vector<std::string>& names) const {
    if (const Configuration* chosen = Choose(key)) {
        chosen->EnumerateRaw(key, names);
    }
}

void SwitchConfiguration::SetRaw(const std::string& key, const std::string& value) {
    RefuseWrite(key);
}

void SwitchConfiguration::SetRawList(const std::string& key,
                                     const std::vector<std::string>& values) {
    RefuseWrite(key);
}

void SwitchConfiguration::AddRaw(const std::string& key, const std::string& value) {
    RefuseWrite(key);
}

void SwitchConfiguration::RemoveRaw(const std::string& key) {
    RefuseWrite(key);
}

void SwitchConfiguration::Switch(const std::string& name) {
    // The name is not checked against the registered ones; an unknown name simply finds no exact
    // match in Choose.
    currentName_ = name;
}

void SwitchConfiguration::Add(std::shared_ptr<Configuration> config, const std::string& name) {
    // A name already in use keeps its configuration, because emplace does not overwrite; call
    // RemoveConfiguration first to replace it.
    configurations_.emplace(name, std::move(config));
}

void SwitchConfiguration::RemoveConfiguration(const std::string& name) {
    configurations_.erase(name);
}

// Looks up the exact name only, with no partial matching and no default, and returns null when it
// is absent.
std::shared_ptr<Configuration> SwitchConfiguration::Get(const std::string& name) const {
    const auto entry = configurations_.find(name);
    return entry == configurations_.end() ? nullptr : entry->second;
}

}  // namespace Vorn
