/*
 * Checks variable expansion, the standard folders and the machine identity. Expansion is tried
 * first with a fixed lookup table and then with the real process environment. The folder test
 * changes HOME and clears other variables of the process. The identity readers are given files and
 * text made by the test, so their results do not depend on the machine.
 */
#include "vorn/extras/system/environment_extras.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <stdexcept>

#include "system/identity_files.h"
#include "vorn/foundation/exception.h"
#include "vorn/system/environment.h"
#include "vorn/system/session_info.h"
#include "vorn/test_support/temp_folder.h"

namespace {

namespace Environment = Vorn::Environment;

// Stands in for the environment as the lookup function. It throws for an unknown name, which
// ExpandVariables must turn into a missing result. The empty name has a value here, so that "%%"
// can be seen to look it up.
std::string FromTable(const std::string& name) {
    static const std::map<std::string, std::string> table = {
        {"A", "1"}, {"B", "two"}, {"P", "%A%"}, {"", "empty"}};
    auto found = table.find(name);
    if (found == table.end()) {
        throw std::runtime_error("no " + name);
    }
    return found->second;
}

TEST(EnvironmentExtrasTest, ExpandsPairsOfPercentSigns) {
    // Signs pair up from the left: in "%A%%" the first two enclose A, and the third has no partner
    // and stays, giving "1%".
    const std::pair<const char*, const char*> cases[] = {
        {"plain text", "plain text"},
        {"%A%", "1"},
        {"x%A%y%B%z", "x1ytwoz"},
        {"%A%%A%", "11"},
        {"%A% and %A%", "1 and 1"},
        {"%P%", "%A%"},                  // a value is never expanded again
        {"%A%MIDDLE%B%", "1MIDDLEtwo"},  // names come in pairs
        {"%%", "empty"},
        {"100%", "100%"},  // an unpaired sign stays
        {"%A%%", "1%"},
        {"%A% 50% off", "1 50% off"},
    };
    for (const auto& c : cases) {
        auto result = Environment::ExpandVariables(c.first, FromTable);
        ASSERT_TRUE(result.has_value()) << c.first;
        EXPECT_EQ(*result, c.second) << c.first;
    }
    // One unknown name voids the whole result, even where another name was found before it.
    for (const char* unknown : {"%MISSING%", "%A% %MISSING%", "%A%%MISSING%"}) {
        EXPECT_FALSE(Environment::ExpandVariables(unknown, FromTable).has_value()) << unknown;
    }
}

TEST(EnvironmentExtrasTest, ExpandsAndSetsProcessVariables) {
    Environment::SetEnv("VORN_EXTRAS_TEST_VALUE", "v%HOME%");
    EXPECT_EQ(Environment::GetEnv("VORN_EXTRAS_TEST_VALUE"), "v%HOME%");
    // The lower-case name finds the upper-case variable, and the %HOME% inside its value stays as
    // it is.
    EXPECT_EQ(Environment::ExpandEnv("[%vorn_extras_test_value%]"), std::string("[v%HOME%]"));
    EXPECT_FALSE(Environment::ExpandEnv("%VORN_EXTRAS_TEST_UNSET%").has_value());
    ::unsetenv("VORN_EXTRAS_TEST_VALUE");

    // An empty name and a name with "=" cannot be stored in an environment. The exception must
    // carry both the system's code and the refused name.
    for (const char* refused : {"", "A=B"}) {
        try {
            Environment::SetEnv(refused, "x");
            ADD_FAILURE() << "accepted " << refused;
        } catch (const Vorn::SystemException& error) {
            EXPECT_EQ(error.Message(), std::string("cannot set environment variable: ") + refused);
            EXPECT_EQ(error.Code(), EINVAL);
        }
    }
}

TEST(EnvironmentExtrasTest, FindsTheDataAndProgramFolders) {
    Vorn::Testing::TempFolder home;
    const char* oldHome = ::getenv("HOME");
    // Copied before HOME is replaced, since setenv may invalidate the pointer that getenv gave.
    const std::string savedHome = oldHome != nullptr ? oldHome : "";
    ::setenv("HOME", home.Root().c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("APPDATA");
    ::unsetenv("PROGRAMDATA");
    EXPECT_EQ(Environment::GetAppDataPath(), home.Path(".config"));
    if (Vorn::SessionInfo::EnumerateActive().empty()) {
        // Nobody is logged on: the process's own folder stands in.
        EXPECT_EQ(Environment::GetUserAppDataPath(), home.Path(".config"));
    }
    EXPECT_EQ(Environment::GetProgramDataPath(), "/var/lib");
    ::setenv("HOME", savedHome.c_str(), 1);

    const std::string path = Environment::GetExecutablePath();
    // Holds only while the test program is built under this name.
    EXPECT_EQ(Environment::GetExecutableDir() + "/vorn_extras_tests", path);
}

TEST(EnvironmentExtrasTest, ReadsTheMachineIdentity) {
    Vorn::Testing::TempFolder folder;
    // An id is 32 hex digits and comes back in lower case. The second text has 31 digits and the
    // third ends in "g", so both give nothing.
    const std::pair<const char*, const char*> ids[] = {
        {"0123456789ABCDEF0123456789abcdef\n", "0123456789abcdef0123456789abcdef"},
        {"0123456789abcdef0123456789abcde\n", ""},
        {"0123456789abcdef0123456789abcdeg\n", ""},
        {"", ""},
    };
    for (const auto& c : ids) {
        folder.Write("machine-id", c.first);
        EXPECT_EQ(Vorn::Linux::ReadMachineId(folder.Path("machine-id")), c.second) << c.first;
    }
    EXPECT_EQ(Vorn::Linux::ReadMachineId(folder.Path("missing")), "");
    EXPECT_GT(Vorn::Linux::FileCreationSeconds(folder.Path("machine-id")), 1500000000);
    EXPECT_EQ(Vorn::Linux::FileCreationSeconds(folder.Path("missing")), 0);

    // The brand name loses its quotes, and the product id joins ID and VERSION_ID with a hyphen.
    // Without a version the ID stands alone; without an ID the result is empty.
    const char* release =
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n"
        "VERSION_ID=\"12\"\n";
    EXPECT_EQ(Vorn::Linux::BrandNameOf(release), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(Vorn::Linux::ProductIdOf(release), "debian-12");
    EXPECT_EQ(Vorn::Linux::ProductIdOf("ID=arch\n"), "arch");
    EXPECT_EQ(Vorn::Linux::ProductIdOf("NAME=x\n"), "");
    EXPECT_EQ(Vorn::Linux::BrandNameOf("NAME=x\n"), "");

    // Zero passes too, so this checks the granularity of the date and not that one is known.
    EXPECT_EQ(Environment::GetInstallDate() % 10000000, 0);
}

}  // namespace
