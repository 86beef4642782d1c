#pragma once

#include <memory>
#include <string>

#include "vorn/system/win_registry.h"

namespace Vorn {

// The record that the maker's installers leave for one product in the machine hive, in its 32-bit
// view (where 32-bit installers write): the key SOFTWARE\<company>\<product> with the values
// "appkey", "ExePath", "path", "Version" and "code". The product code also names the product's
// entry below SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall, which on this system is a key
// of the same hive that the installers write as they would on the original platform.
class InstalledSoftware {
public:
    static constexpr const char* kDefaultCompany = "Tavik";

    InstalledSoftware();
    explicit InstalledSoftware(const std::string& company);

    // Reads the product's record. False when its key does not exist, or when a value cannot be
    // read as text (the fields read before it keep their new contents).
    bool Load(const std::string& product);
    // The product's key, read-only or writable; empty when it does not exist.
    std::shared_ptr<WinRegistry> OpenProductKey(bool readOnly) const;
    // The product's uninstall entry; empty when the product code is empty (without a look at the
    // registry) or the entry does not exist.
    std::shared_ptr<WinRegistry> OpenUninstallKey(bool readOnly) const;

    std::string GetCompany() const { return company_; }
    std::string GetProduct() const { return product_; }
    std::string GetAppKey() const { return appKey_; }
    std::string GetExePath() const { return exePath_; }
    std::string GetInstallPath() const { return installPath_; }
    std::string GetVersion() const { return version_; }
    std::string GetProductCode() const { return productCode_; }

private:
    std::string company_;
    std::string product_;
    std::string appKey_;
    std::string exePath_;
    std::string installPath_;
    std::string version_;
    std::string productCode_;
};

}  // namespace Vorn
