#include "vorn/system/environment.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "vorn/foundation/exception.h"

namespace {

// Sets a variable for one test and restores the old state afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Environment, VariablesIgnoreCaseAndReportMissingOnes) {
    ScopedVariable empty("VORN_TEST_EMPTY", "");
    ScopedVariable mixed("Vorn_Test_Mixed", "value");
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
        EXPECT_EQ(text.substr(text.size() - 19), ": VORN_TEST_MISSING");
    }
}

TEST(Environment, WindowsFoldersFollowTheHomeFolder) {
    ScopedVariable home("HOME", "/home/vorn-test");
    ScopedVariable appdata("APPDATA", nullptr);
    ScopedVariable desktopDirs("XDG_CONFIG_HOME", "/nonexistent-config");
    EXPECT_EQ(Vorn::Environment::GetHomeDir(), "/home/vorn-test");
    EXPECT_EQ(Vorn::Environment::GetEnv("appdata"), "/nonexistent-config");
    EXPECT_EQ(Vorn::Environment::GetEnv("PROGRAMDATA"), "/var/lib");
    EXPECT_EQ(Vorn::Environment::GetDesktopPath(), "/home/vorn-test/Desktop");
}

TEST(Environment, LiveProcessFacts) {
    EXPECT_EQ(Vorn::Environment::GetCurrentProcessId(), static_cast<uint32_t>(::getpid()));
    const std::string path = Vorn::Environment::GetExecutablePath();
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("vorn_foundation_tests"), std::string::npos) << path;
    EXPECT_FALSE(Vorn::Environment::GetUserName().empty());
    const uint32_t logical = Vorn::Environment::GetProcessorCount();
    const uint32_t cores = Vorn::Environment::GetPhysicalCoreCount();
    EXPECT_GE(logical, 1u);
    EXPECT_GE(cores, 1u);
    EXPECT_LE(cores, logical);
}

TEST(Environment, LiveOperatingSystemFacts) {
    EXPECT_EQ(Vorn::Environment::GetKernelName(), "Linux");
    EXPECT_FALSE(Vorn::Environment::GetOsName().empty());
    EXPECT_NE(Vorn::Environment::GetOsName(), "Unknown");
    EXPECT_EQ(Vorn::Environment::GetProductName().rfind(Vorn::Environment::GetOsName(), 0), 0u);
    EXPECT_FALSE(Vorn::Environment::IsWindows10());
    EXPECT_FALSE(Vorn::Environment::IsWindows11());
#if defined(__x86_64__)
    EXPECT_EQ(Vorn::Environment::GetOsArchitecture(), "X64");
#endif
    const std::string full = Vorn::Environment::GetFullName();
    EXPECT_TRUE(
        std::regex_search(full, std::regex("-[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+-[A-Z0-9]+$")))
        << full;
    EXPECT_EQ(full.rfind(Vorn::Environment::GetProductName(), 0), 0u);
}

TEST(Environment, LiveMacAddressHasSixUpperCasePairs) {
    EXPECT_TRUE(std::regex_match(Vorn::Environment::GetMacAddress(),
                                 std::regex("([0-9A-F]{2}:){5}[0-9A-F]{2}")));
}

}  // namespace
