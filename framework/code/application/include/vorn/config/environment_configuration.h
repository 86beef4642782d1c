#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vorn/config/configuration.h"

namespace Vorn {

// A read-only configuration of facts about the machine, the operating system and the process's
// environment, under "system.": system.osname, system.kernelname, system.productname,
// system.fullname, system.osversion, system.osarchitecture, system.homedir, system.mac, and
// system.env.NAME for each environment variable (looked up as Vorn::Environment::GetEnv does, so
// system.env.appdata finds APPDATA). Keys compare exactly. Every value but the MAC address, which
// is taken once, at its first read, is asked for anew on each read. Writes, appends and removals
// throw Vorn::NotImplementedException.
class EnvironmentConfiguration : public virtual Configuration {
public:
    EnvironmentConfiguration();
    ~EnvironmentConfiguration() override;

    bool Has(const std::string& key) const override;

    bool GetRaw(const std::string& key, std::string& value) const override;
    void SetRaw(const std::string& key, const std::string& value) override;
    bool GetRawList(const std::string& key, std::vector<std::string>& values) const override;
    void SetRawList(const std::string& key, const std::vector<std::string>& values) override;
    void AddRaw(const std::string& key, const std::string& value) override;
    // The root lists "system"; "system" lists every key but fullname, and "env" last.
    void EnumerateRaw(const std::string& key, std::vector<std::string>& names) const override;
    void RemoveRaw(const std::string& key) override;

private:
    // Taken at the first read: looking at every network adapter takes a while, and most programs
    // never ask.
    struct MacAddress;
    std::unique_ptr<MacAddress> mac_;
};

}  // namespace Vorn
