/*
 * Presents the part of another configuration below a prefix as a configuration of its own, by
 * mapping each key and forwarding the raw call. It stores no values, so changes show on both sides
 * at once.
 */
#include "vorn/config/configuration_view.h"

namespace Vorn {

// Only the address is kept: viewed must outlive the view.
ConfigurationView::ConfigurationView(const std::string& prefix, Configuration& viewed)
    : prefix_(prefix), viewed_(&viewed) {}

ConfigurationView::~ConfigurationView() = default;

// With prefix "db", "host" becomes "db.host" and an empty key "db"; an empty prefix adds no
// leading dot.
std::string ConfigurationView::Map(const std::string& key) const {
    if (key.empty()) {
        return prefix_;
    }
    if (prefix_.empty()) {
        return key;
    }
    return prefix_ + "." + key;
}

bool ConfigurationView::GetRaw(const std::string& key, std::string& value) const {
    // A key missing below the prefix is looked up unprefixed, so outer values serve as fallbacks
    // for single reads.
    return viewed_->GetRaw(Map(key), value) || viewed_->GetRaw(key, value);
}

bool ConfigurationView::GetRawList(const std::string& key, std::vector<std::string>& values) const {
    return viewed_->GetRawList(Map(key), values);
}

void ConfigurationView::SetRaw(const std::string& key, const std::string& value) {
    viewed_->SetRaw(Map(key), value);
}

void ConfigurationView::SetRawList(const std::string& key, const std::vector<std::string>& values) {
    viewed_->SetRawList(Map(key), values);
}

void ConfigurationView::AddRaw(const std::string& key, const std::string& value) {
    viewed_->AddRaw(Map(key), value);
}

void ConfigurationView::EnumerateRaw(const std::string& key,
                                     std::vector<std::string>& names) const {
    viewed_->EnumerateRaw(Map(key), names);
}

void ConfigurationView::RemoveRaw(const std::string& key) {
    viewed_->RemoveRaw(Map(key));
}

}  // namespace Vorn
