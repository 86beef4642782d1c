/*
 * Checks the process-wide view of the environment: variables, folders, the process and the
 * operating system. The first tests pin the variables they depend on with ScopedVariable, which
 * changes the real environment and puts it back. The tests named Live read whatever machine they
 * run on, so they mostly check the form of an answer or that two answers agree. Folder lookups
 * take a token, and that decides whether HOME or the home of the token's user is used.
 */
#include "vorn/system/environment.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "system/impl/user_account.h"
#include "vorn/foundation/exception.h"
#include "vorn/system/session_info.h"

namespace {

// Sets a variable for one test and restores the old state afterwards.
class ScopedVariable {
public:
    // A null value removes the variable. The old value is copied before the change, since setenv
    // and unsetenv may invalidate the pointer getenv gave. The change holds for the whole process,
    // so no other thread may use the environment meanwhile.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // A variable that was not set before is removed again, not left behind empty.
    ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Environment, VariablesIgnoreCaseAndReportMissingOnes) {
    ScopedVariable empty("VORN_TEST_EMPTY", "");
    ScopedVariable mixed("Vorn_Test_Mixed", "value");
    // Null makes sure the variable is absent even if the test run inherited one.
    ScopedVariable missing("VORN_TEST_MISSING", nullptr);
    EXPECT_TRUE(Vorn::Environment::HasEnv("VORN_TEST_EMPTY"));
    EXPECT_EQ(Vorn::Environment::GetEnv("vorn_test_empty"), "");
    EXPECT_EQ(Vorn::Environment::GetEnv("VORN_TEST_MIXED"), "value");
    EXPECT_FALSE(Vorn::Environment::HasEnv("VORN_TEST_MISSING"));
    EXPECT_EQ(Vorn::Environment::GetEnv("VORN_TEST_MISSING", "fallback"), "fallback");
    try {
        Vorn::Environment::GetEnv("VORN_TEST_MISSING");
        FAIL() << "no exception";
    } catch (const Vorn::NotFoundException& error) {
        EXPECT_EQ(error.Message(), "VORN_TEST_MISSING");
        const std::string text = error.what();
        // 19 is the length of ": VORN_TEST_MISSING", 2 characters and 17 for the name, so the name
        // must close the text.
        EXPECT_EQ(text.substr(text.size() - 19), ": VORN_TEST_MISSING");
    }
}

TEST(Environment, WindowsFoldersFollowTheHomeFolder) {
    ScopedVariable home("HOME", "/home/vorn-test");
    // A set APPDATA would win over the derived value, so it has to go for XDG_CONFIG_HOME to show
    // through.
    ScopedVariable appdata("APPDATA", nullptr);
    ScopedVariable desktopDirs("XDG_CONFIG_HOME", "/nonexistent-config");
    EXPECT_EQ(Vorn::Environment::GetHomeDir(), "/home/vorn-test");
    EXPECT_EQ(Vorn::Environment::GetEnv("appdata"), "/nonexistent-config");
    EXPECT_EQ(Vorn::Environment::GetEnv("PROGRAMDATA"), "/var/lib");
    EXPECT_EQ(Vorn::Environment::GetDesktopPath(), "/home/vorn-test/Desktop");
}

TEST(Environment, KnownFoldersOfAnotherTokenFollowThatUsersHome) {
    // HOME is set to something other than the account's home, so the results below tell which of
    // the two was used.
    ScopedVariable home("HOME", "/home/vorn-test");
    auto token = std::make_shared<Vorn::WinToken>(Vorn::WinToken::OpenProcessToken());
    auto account = Vorn::Linux::FindUserAccount(::geteuid());
    ASSERT_TRUE(account.has_value());
    const std::string profileId = "{5E6C858F-0E22-4760-9AFE-EA3317B67173}";
    // The token belongs to this very process, yet passing it selects the account's home; a null
    // token follows HOME.
    EXPECT_EQ(Vorn::Environment::GetKnownFolderPath(profileId, token), account->home);
    EXPECT_EQ(Vorn::Environment::GetKnownFolderPath(profileId, nullptr), "/home/vorn-test");
    EXPECT_EQ(
        Vorn::Environment::GetKnownFolderPath("{00000000-0000-0000-0000-000000000000}", nullptr),
        "");
    // A token that was only default-constructed names no user, and the answer is empty rather than
    // the caller's own folder.
    EXPECT_EQ(Vorn::Environment::GetKnownFolderPath(profileId, std::make_shared<Vorn::WinToken>()),
              "");
}

TEST(Environment, LiveUserEnvironment) {
    // With an active session the result would depend on that user's variables.
    if (!Vorn::SessionInfo::EnumerateActive().empty()) {
        GTEST_SKIP() << "somebody is logged on here; the fixture tests cover that case";
    }
    // The test process usually has a PATH of its own, which must not stand in for the missing
    // user's.
    EXPECT_THROW(Vorn::Environment::GetUserEnv("PATH"), Vorn::NotFoundException);
    EXPECT_EQ(Vorn::Environment::GetUserEnv("PATH", "none"), "none");
}

TEST(Environment, LiveProcessFacts) {
    EXPECT_EQ(Vorn::Environment::GetCurrentProcessId(), static_cast<uint32_t>(::getpid()));
    const std::string path = Vorn::Environment::GetExecutablePath();
    EXPECT_EQ(path.front(), '/');
    // This ties the test to the name of its executable, so renaming that means changing this line.
    EXPECT_NE(path.find("vorn_foundation_tests"), std::string::npos) << path;
    EXPECT_FALSE(Vorn::Environment::GetUserName().empty());
    const uint32_t logical = Vorn::Environment::GetProcessorCount();
    const uint32_t cores = Vorn::Environment::GetPhysicalCoreCount();
    EXPECT_GE(logical, 1u);
    EXPECT_GE(cores, 1u);
    // One core can run several logical processors, but never fewer than one.
    EXPECT_LE(cores, logical);
}

TEST(Environment, LiveOperatingSystemFacts) {
    EXPECT_EQ(Vorn::Environment::GetKernelName(), "Linux");
    EXPECT_FALSE(Vorn::Environment::GetOsName().empty());
    EXPECT_NE(Vorn::Environment::GetOsName(), "Unknown");
    EXPECT_EQ(Vorn::Environment::GetProductName().rfind(Vorn::Environment::GetOsName(), 0), 0u);
    EXPECT_FALSE(Vorn::Environment::IsWindows10());
    EXPECT_FALSE(Vorn::Environment::IsWindows11());
    const Vorn::Version version = Vorn::Environment::GetOsVersion();
    EXPECT_GE(version.GetMajor(), 3u);
    EXPECT_EQ(version.GetRevision(), Vorn::Environment::GetUbr());
#if defined(__x86_64__)
    EXPECT_EQ(Vorn::Environment::GetOsArchitecture(), "X64");
#endif
    // The full name is the product name, the four-part version and the architecture, joined by
    // hyphens; the checks below take one part each.
    const std::string full = Vorn::Environment::GetFullName();
    EXPECT_TRUE(
        std::regex_search(full, std::regex("-[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+-[A-Z0-9]+$")))
        << full;
    EXPECT_EQ(full.rfind(Vorn::Environment::GetProductName(), 0), 0u);
    EXPECT_NE(full.find("-" + version.ToString() + "-"), std::string::npos) << full;
}

TEST(Environment, LiveMacAddressHasSixUpperCasePairs) {
    // regex_match must cover the whole text, so nothing may stand before or after the six pairs.
    EXPECT_TRUE(std::regex_match(Vorn::Environment::GetMacAddress(),
                                 std::regex("([0-9A-F]{2}:){5}[0-9A-F]{2}")));
}

}  // namespace
