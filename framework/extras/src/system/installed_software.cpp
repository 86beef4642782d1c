/*
 * Looks up a product's registry entries under its company's key and keeps the values found there.
 * Load must succeed first: it sets the product name and product code from which OpenProductKey and
 * OpenUninstallKey build their paths. All lookups are made under HKEY_LOCAL_MACHINE in the 32-bit
 * view.
 */
#include "vorn/extras/system/installed_software.h"

#include <exception>
#include <utility>

namespace Vorn {
namespace {

const std::string kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::shared_ptr<WinRegistry> OpenIfExists(const std::string& subKey, bool readOnly) {
    auto key = std::make_shared<WinRegistry>(HKEY_LOCAL_MACHINE, subKey, readOnly, false, true);
    // The view has to be chosen before KeyExists, or the check could look in a different part of
    // the registry.
    key->SetView(WinRegistry::Registry32);
    return key->KeyExists() ? key : nullptr;
}

}  // namespace

InstalledSoftware::InstalledSoftware() : InstalledSoftware(kDefaultCompany) {}

InstalledSoftware::InstalledSoftware(const std::string& company) : company_(company) {}

bool InstalledSoftware::Load(const std::string& product) {
    try {
        WinRegistry key(HKEY_LOCAL_MACHINE, "SOFTWARE\\" + company_ + "\\" + product, true, false,
                        true);
        key.SetView(WinRegistry::Registry32);
        if (!key.KeyExists()) {
            return false;
        }
        // Set only once the key is known to exist, so a product that is not found leaves the
        // earlier name in place.
        product_ = product;
        const std::pair<const char*, std::string*> fields[] = {{"appkey", &appKey_},
                                                               {"ExePath", &exePath_},
                                                               {"path", &installPath_},
                                                               {"Version", &version_},
                                                               {"code", &productCode_}};
        for (const auto& [name, field] : fields) {
            if (key.ValueExists(name)) {
                *field = key.GetString(name);
            }
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::shared_ptr<WinRegistry> InstalledSoftware::OpenProductKey(bool readOnly) const {
    return OpenIfExists("SOFTWARE\\" + company_ + "\\" + product_, readOnly);
}

std::shared_ptr<WinRegistry> InstalledSoftware::OpenUninstallKey(bool readOnly) const {
    // Without a product code the path would be that of the Uninstall key itself, the parent of the
    // entries of all products, and a caller could change it by mistake.
    if (productCode_.empty()) {
        return nullptr;
    }
    return OpenIfExists(kUninstallKey + productCode_, readOnly);
}

}  // namespace Vorn
