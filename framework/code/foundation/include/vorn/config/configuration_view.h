#pragma once

#include <string>
#include <vector>

#include "vorn/config/configuration.h"

namespace Vorn {

// Shows another configuration under a key prefix: key k of the view is "prefix.k" of the viewed
// configuration (the empty key is the prefix itself). Writes change the viewed configuration.
// The view does not own what it shows, which must outlive it.
class ConfigurationView : public Configuration {
public:
    ConfigurationView(const std::string& prefix, Configuration& viewed);
    ~ConfigurationView() override;

    // Falls back to the key without the prefix when the prefixed key is missing.
    bool GetRaw(const std::string& key, std::string& value) const override;
    bool GetRawList(const std::string& key, std::vector<std::string>& values) const override;
    void SetRaw(const std::string& key, const std::string& value) override;
    void SetRawList(const std::string& key, const std::vector<std::string>& values) override;
    void AddRaw(const std::string& key, const std::string& value) override;
    void EnumerateRaw(const std::string& key, std::vector<std::string>& names) const override;
    void RemoveRaw(const std::string& key) override;

private:
    std::string Map(const std::string& key) const;

    std::string prefix_;
    Configuration* viewed_;
};

}  // namespace Vorn
