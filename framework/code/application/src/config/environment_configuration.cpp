/*
 * Answers configuration keys under "system." from the running machine instead of a stored file.
 * Fixed names are looked up in a table of functions, the MAC address is fetched once and kept, and
 * "system.env." keys read environment variables. The source is read-only: the methods that would
 * change it throw NotImplementedException.
 */
#include "vorn/config/environment_configuration.h"

#include <functional>
#include <mutex>
#include <utility>

#include "vorn/foundation/exception.h"
#include "vorn/system/environment.h"

namespace Vorn {
namespace {

const std::string kEnvPrefix = "system.env.";

// The fixed keys in the order they are tested, with the source of each value; system.mac is
// answered from the stored text and comes last.
const std::pair<const char*, std::function<std::string()>> kFixedKeys[] = {
    {"system.osname", Environment::GetOsName},
    {"system.kernelname", Environment::GetKernelName},
    {"system.productname", Environment::GetProductName},
    {"system.fullname", Environment::GetFullName},
    {"system.osversion", [] { return Environment::GetOsVersion().ToString(); }},
    {"system.osarchitecture", Environment::GetOsArchitecture},
    {"system.homedir", Environment::GetHomeDir},
};
const char kMacKey[] = "system.mac";

// A key shorter than the prefix compares unequal rather than throwing, because the comparison
// starts at position 0.
bool IsEnvKey(const std::string& key) {
    return key.compare(0, kEnvPrefix.size(), kEnvPrefix) == 0;
}

}  // namespace

// Held through a pointer, so the const GetRaw can still fill it in.
struct EnvironmentConfiguration::MacAddress {
    std::once_flag taken;
    std::string text;
};

EnvironmentConfiguration::EnvironmentConfiguration() : mac_(std::make_unique<MacAddress>()) {}

// Defaulted here, where MacAddress is complete, as unique_ptr needs to delete it.
EnvironmentConfiguration::~EnvironmentConfiguration() = default;

// Fixed keys are reported present without calling their source; only environment keys are looked
// up.
bool EnvironmentConfiguration::Has(const std::string& key) const {
    for (const auto& fixed : kFixedKeys) {
        if (key == fixed.first) {
            return true;
        }
    }
    if (key == kMacKey) {
        return true;
    }
    return IsEnvKey(key) && Environment::HasEnv(key.substr(kEnvPrefix.size()));
}

bool EnvironmentConfiguration::GetRaw(const std::string& key, std::string& value) const {
    for (const auto& fixed : kFixedKeys) {
        if (key == fixed.first) {
            value = fixed.second();
            return true;
        }
    }
    if (key == kMacKey) {
        // Concurrent first readers wait for one lookup and then share its text. If the lookup
        // throws, the flag stays unset and the next read tries again.
        std::call_once(mac_->taken, [this] { mac_->text = Environment::GetMacAddress(); });
        value = mac_->text;
        return true;
    }
    if (!IsEnvKey(key)) {
        return false;
    }
    // For "system.env.HOME" the name asked for is "HOME". An unset variable arrives as an
    // exception and leaves as false.
    try {
        value = Environment::GetEnv(key.substr(kEnvPrefix.size()));
        return true;
    } catch (const NotFoundException&) {
        return false;
    }
}

void EnvironmentConfiguration::SetRaw(const std::string&, const std::string&) {
    VORN_THROW(NotImplementedException, 0);
}

bool EnvironmentConfiguration::GetRawList(const std::string&, std::vector<std::string>&) const {
    return false;
}

void EnvironmentConfiguration::SetRawList(const std::string&, const std::vector<std::string>&) {
    VORN_THROW(NotImplementedException, 0);
}

void EnvironmentConfiguration::AddRaw(const std::string&, const std::string&) {
    VORN_THROW(NotImplementedException, 0);
}

// Appends to names without clearing it. Keys other than the empty one and "system" add nothing, so
// the variables below "env" are not listed.
void EnvironmentConfiguration::EnumerateRaw(const std::string& key,
                                            std::vector<std::string>& names) const {
    if (key.empty()) {
        names.push_back("system");
    } else if (key == "system") {
        for (const char* name : {"osname", "kernelname", "productname", "osversion",
                                 "osarchitecture", "homedir", "mac", "env"}) {
            names.push_back(name);
        }
    }
}

void EnvironmentConfiguration::RemoveRaw(const std::string&) {
    VORN_THROW(NotImplementedException, 0);
}

}  // namespace Vorn
