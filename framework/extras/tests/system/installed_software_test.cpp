/*
 * Checks how a product's installation record is loaded from the registry and how its keys are
 * opened afterwards. The tests write records below SOFTWARE, company and product, then call Load
 * and compare the getters. Load decides what the later calls can do: the product name leads to the
 * product key, and the product code to the uninstall key.
 */
#include "vorn/extras/system/installed_software.h"

#include <gtest/gtest.h>

#include "temp_registry.h"

namespace Vorn {
namespace {

// Writes below HKEY_LOCAL_MACHINE in the 32-bit view, where installers leave their records.
void Put(const std::string& subKey, const std::string& name, const std::string& value) {
    WinRegistry key(HKEY_LOCAL_MACHINE, subKey, false);
    // The view must be set before the write, or the value lands where Load does not look.
    key.SetView(WinRegistry::Registry32);
    key.SetString(name, value);
}

class InstalledSoftwareTest : public Registry::TempRegistryTest {};

TEST_F(InstalledSoftwareTest, LoadsTheRecordAndOpensItsKeys) {
    const std::string product = "SOFTWARE\\Tavik\\Vellix";
    Put(product, "appkey", "key-1");
    Put(product, "ExePath", "/opt/vellix/VellixAssistant");
    Put(product, "path", "/opt/vellix");
    Put(product, "Version", "1.2.3");
    Put(product, "code", "{PRODUCT-CODE}");
    // The "code" value stored above is the name of this subkey, which is how OpenUninstallKey
    // finds it.
    Put("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{PRODUCT-CODE}", "DisplayName",
        "Vellix");

    // Made without a company, the object looks below Tavik.
    InstalledSoftware software;
    ASSERT_TRUE(software.Load("Vellix"));
    EXPECT_EQ(software.GetCompany(), "Tavik");
    EXPECT_EQ(software.GetProduct(), "Vellix");
    EXPECT_EQ(software.GetAppKey(), "key-1");
    EXPECT_EQ(software.GetExePath(), "/opt/vellix/VellixAssistant");
    EXPECT_EQ(software.GetInstallPath(), "/opt/vellix");
    EXPECT_EQ(software.GetVersion(), "1.2.3");
    EXPECT_EQ(software.GetProductCode(), "{PRODUCT-CODE}");

    const auto uninstall = software.OpenUninstallKey(true);
    ASSERT_TRUE(uninstall);
    EXPECT_EQ(uninstall->GetString("DisplayName"), "Vellix");
    const auto writable = software.OpenProductKey(false);
    ASSERT_TRUE(writable);
    writable->SetString("Version", "1.2.4");
    // Loading again on the same object replaces the values of the first load.
    EXPECT_TRUE(software.Load("Vellix"));
    EXPECT_EQ(software.GetVersion(), "1.2.4");
}

TEST_F(InstalledSoftwareTest, AKeyWithoutValuesSetsOnlyTheProduct) {
    WinRegistry key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other\\Bare", false);
    key.SetView(WinRegistry::Registry32);
    // Making the object and choosing the view create nothing; the key comes into being with the
    // first value written.
    ASSERT_FALSE(key.KeyExists());
    key.SetInt("unrelated", 1);

    InstalledSoftware software("Other");
    ASSERT_TRUE(software.Load("Bare"));
    EXPECT_EQ(software.GetProduct(), "Bare");
    EXPECT_EQ(software.GetAppKey(), "");
    EXPECT_EQ(software.GetProductCode(), "");
    // With no product code there is no uninstall key to name, so nothing is opened.
    EXPECT_FALSE(software.OpenUninstallKey(true));
}

TEST_F(InstalledSoftwareTest, MissingProductsAndUnreadableValuesFail) {
    InstalledSoftware software;
    EXPECT_FALSE(software.Load("Missing"));
    EXPECT_EQ(software.GetProduct(), "");
    EXPECT_FALSE(software.OpenProductKey(true));
    // Only the 64-bit view holds this one: not where the record is looked for.
    WinRegistry(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavik\\Native", false).SetString("appkey", "x");
    EXPECT_FALSE(software.Load("Native"));

    const std::string product = "SOFTWARE\\Tavik\\Typed";
    Put(product, "appkey", "read");
    WinRegistry typed(HKEY_LOCAL_MACHINE, product, false);
    typed.SetView(WinRegistry::Registry32);
    // Version is stored as a number where Load wants text, which makes the read fail.
    typed.SetInt("Version", 3);
    Put(product, "code", "not reached");
    EXPECT_FALSE(software.Load("Typed"));
    // Load stops at the first value it cannot read: appkey comes before Version and is kept, while
    // code comes after it and stays empty.
    EXPECT_EQ(software.GetAppKey(), "read");
    EXPECT_EQ(software.GetProductCode(), "");
    EXPECT_FALSE(software.OpenUninstallKey(true));
}

}  // namespace
}  // namespace Vorn
