#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vorn/config/configuration.h"

namespace Vorn {

// A read-only configuration that answers from one of several named configurations, chosen by
// the current name (the run-mode switch). For a key it asks, in this order: the configuration
// registered under the current name; with name matching, every configuration whose name occurs
// inside the current name (in name order, so the empty name comes first); and last the one
// registered under the default name.
//
// Not locked: configurations and names are set while the program sets up, before other threads
// read.
class SwitchConfiguration : public Configuration {
public:
    SwitchConfiguration(const std::string& defaultName, bool nameMatching);
    ~SwitchConfiguration() override;

    bool GetRaw(const std::string& key, std::string& value) const override;
    bool GetRawList(const std::string& key, std::vector<std::string>& values) const override;
    void EnumerateRaw(const std::string& key, std::vector<std::string>& names) const override;
    // Writes throw NotImplementedException: the switch never changes what it forwards to.
    void SetRaw(const std::string& key, const std::string& value) override;
    void SetRawList(const std::string& key, const std::vector<std::string>& values) override;
    void AddRaw(const std::string& key, const std::string& value) override;
    void RemoveRaw(const std::string& key) override;

    // Any name is accepted, also one with nothing registered under it.
    virtual void Switch(const std::string& name);
    // Keeps an existing registration under the same name.
    virtual void Add(std::shared_ptr<Configuration> config, const std::string& name);
    // Unregisters a configuration. Not named Remove: Remove(key) is the configuration
    // interface's removal of a key, which a read-only switch refuses.
    virtual void RemoveConfiguration(const std::string& name);
    // The configuration registered under exactly this name, or empty.
    virtual std::shared_ptr<Configuration> Get(const std::string& name) const;

private:
    const Configuration* Choose(const std::string& key) const;

    std::map<std::string, std::shared_ptr<Configuration>> configurations_;
    std::string currentName_;
    std::string defaultName_;
    bool nameMatching_;
};

}  // namespace Vorn
