/*
 * Checks the read-only configuration layer that answers keys below "system" from the operating
 * system and keys below "system.env" from environment variables. The fixture prepares one filled,
 * one empty and one missing variable, and the tests compare listing, reading, presence checks and
 * refused writes against them. The last test puts the layer beside another one, whose values refer
 * to its keys.
 */
#include "vorn/config/environment_configuration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "vorn/config/layered_configuration.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/foundation/exception.h"
#include "vorn/system/environment.h"

namespace {

// The variables belong to the whole process, so they are set before each test and removed after
// it.
class EnvironmentConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("VORN_CFG_TEST", "from-env", 1);
        ::setenv("VORN_CFG_EMPTY", "", 1);
        ::unsetenv("VORN_CFG_MISSING");
    }
    void TearDown() override {
        ::unsetenv("VORN_CFG_TEST");
        ::unsetenv("VORN_CFG_EMPTY");
    }

    // Shared ownership lets the last test hand this same object to a LayeredConfiguration.
    std::shared_ptr<Vorn::EnvironmentConfiguration> config =
        std::make_shared<Vorn::EnvironmentConfiguration>();
};

TEST_F(EnvironmentConfigurationTest, ListsTheSystemKeys) {
    // The old entry shows that Keys replaces the content of the list instead of adding to it.
    std::vector<std::string> names = {"stale"};
    config->Keys(names);
    EXPECT_EQ(names, std::vector<std::string>{"system"});
    config->Keys("system", names);
    // The list leaves out "fullname", although that key can be read and Has reports it, as the
    // next test shows.
    EXPECT_EQ(names, (std::vector<std::string>{"osname", "kernelname", "productname", "osversion",
                                               "osarchitecture", "homedir", "mac", "env"}));
    // "env" is listed as a branch, but the variables below it are not enumerated; a caller has to
    // know their names.
    config->Keys("system.env", names);
    EXPECT_TRUE(names.empty());
    config->Keys("system.osname", names);
    EXPECT_TRUE(names.empty());
}

TEST_F(EnvironmentConfigurationTest, AnswersFromTheEnvironmentFunctions) {
    EXPECT_EQ(config->GetString("system.osname"), Vorn::Environment::GetOsName());
    EXPECT_EQ(config->GetString("system.kernelname"), "Linux");
    EXPECT_EQ(config->GetString("system.productname"), Vorn::Environment::GetProductName());
    EXPECT_EQ(config->GetString("system.fullname"), Vorn::Environment::GetFullName());
    EXPECT_EQ(config->GetString("system.osversion"), Vorn::Environment::GetOsVersion().ToString());
    EXPECT_EQ(config->GetString("system.osarchitecture"), Vorn::Environment::GetOsArchitecture());
    EXPECT_EQ(config->GetString("system.homedir"), Vorn::Environment::GetHomeDir());
    EXPECT_EQ(config->GetString("system.mac"), Vorn::Environment::GetMacAddress());
    EXPECT_TRUE(config->Has("system.fullname"));
    EXPECT_TRUE(config->Has("system.mac"));
}

TEST_F(EnvironmentConfigurationTest, EnvironmentKeysIgnoreTheVariablesCase) {
    // The variable is set in upper case, and the lower-case key has to find it too.
    EXPECT_EQ(config->GetString("system.env.vorn_cfg_test"), "from-env");
    EXPECT_EQ(config->GetString("system.env.VORN_CFG_TEST"), "from-env");
    // A variable set to the empty string is present: Has is true and the value is "". Only the
    // unset one counts as missing.
    EXPECT_TRUE(config->Has("system.env.VORN_CFG_EMPTY"));
    EXPECT_EQ(config->GetString("system.env.VORN_CFG_EMPTY"), "");
    EXPECT_FALSE(config->Has("system.env.VORN_CFG_MISSING"));
    // Without a default a missing key throws; with one, the default is returned.
    EXPECT_THROW(config->GetString("system.env.VORN_CFG_MISSING"), Vorn::NotFoundException);
    EXPECT_EQ(config->GetString("system.env.VORN_CFG_MISSING", "default"), "default");
    // The fixture sets no such variable, yet the key must give a value.
    EXPECT_FALSE(config->GetString("system.env.appdata").empty());
}

TEST_F(EnvironmentConfigurationTest, OtherKeysAreNotFound) {
    // The fixed names are case-sensitive, so "OsName" fails. "system" and "system.env" are
    // branches without a value, "system.env." names no variable, and "osname" lacks its prefix.
    for (const char* key : {"system.OsName", "system", "system.env", "system.env.", "osname", ""}) {
        EXPECT_FALSE(config->Has(key)) << key;
        std::string value = "untouched";
        EXPECT_FALSE(config->GetRaw(key, value)) << key;
        // A failed read must leave the caller's string as it was.
        EXPECT_EQ(value, "untouched");
    }
    std::vector<std::string> values;
    // "system.osname" has a single value, which is not offered as a list.
    EXPECT_FALSE(config->GetRawList("system.osname", values));
}

TEST_F(EnvironmentConfigurationTest, IsReadOnly) {
    EXPECT_THROW(config->SetString("system.mac", "x"), Vorn::NotImplementedException);
    EXPECT_THROW(config->SetStringList("system.mac", {"x"}), Vorn::NotImplementedException);
    EXPECT_THROW(config->AddString("system.mac", "x"), Vorn::NotImplementedException);
    EXPECT_THROW(config->Remove("system.mac"), Vorn::NotImplementedException);
    EXPECT_THROW(config->AddWatch("system.mac", [](const std::string&) {}),
                 Vorn::NotImplementedException);
    // Caught by hand because EXPECT_THROW checks just the type, while here the source file and the
    // empty message matter as well.
    try {
        config->SetString("system.osname", "x");
        FAIL() << "no exception";
    } catch (const Vorn::NotImplementedException& error) {
        EXPECT_NE(error.File().find("environment_configuration"), std::string::npos);
        EXPECT_TRUE(error.Message().empty());
    }
}

TEST_F(EnvironmentConfigurationTest, OtherLayersReferToTheSystemKeys) {
    Vorn::LayeredConfiguration layered;
    auto memory = std::make_shared<Vorn::MemoryConfiguration>();
    // Neither key exists in the memory layer, so both references are resolved through the
    // environment layer: "from-env", the slash, then "Linux".
    memory->SetString("data", "${system.env.VORN_CFG_TEST}/${system.kernelname}");
    layered.Add(memory, "memory", true, 0);
    layered.Add(config, false, 100);
    EXPECT_EQ(layered.GetString("data"), "from-env/Linux");
}

}  // namespace
