/*
 * Checks the functions that turn Windows version numbers into display names and yes/no answers.
 * Each test fills a plain record, or passes bare numbers, and compares the result with a fixed
 * table, so nothing depends on the machine running it. The name depends on major, minor and build
 * number and, for some versions, on the product type.
 */
#include "vorn/system/windows_version.h"

#include <gtest/gtest.h>

namespace {

using Vorn::Environment::WindowsVersionRecord;

// One row of the name table. Where the type matters, 1 selects the workstation name and 2 or 3 the
// server name; 5.1 and 5.2 give a single name, whichever type their row carries.
struct NameCase {
    uint32_t major, minor, build;
    uint8_t productType;
    const char* expected;
};

TEST(WindowsVersionName, FollowsTheNameTableForWorkstationsAndServers) {
    // Neighbouring builds pin the exact thresholds: 21999 and 22000 separate Windows 10 from 11,
    // 17762 and 17763 Server 2016 from 2019, and 20347 and 20348 Server 2019 from 2022. An
    // unlisted minor version such as 10.1 is Unknown even with a known build.
    const NameCase cases[] = {
        {5, 0, 2195, 1, "Windows 2000"},
        {5, 1, 2600, 3, "Windows XP"},
        {5, 2, 3790, 1, "Windows Server 2003/Windows Server 2003 R2"},
        {6, 0, 6000, 1, "Windows Vista"},
        {6, 0, 6000, 2, "Windows Server 2008"},
        {6, 1, 7601, 1, "Windows 7"},
        {6, 1, 7601, 3, "Windows Server 2008 R2"},
        {6, 2, 9200, 3, "Windows Server 2012"},
        {6, 3, 9600, 1, "Windows 8.1"},
        {10, 0, 21999, 1, "Windows 10"},
        {10, 0, 22000, 1, "Windows 11"},
        {10, 0, 17762, 3, "Windows Server 2016"},
        {10, 0, 17763, 2, "Windows Server 2019"},
        {10, 0, 20347, 3, "Windows Server 2019"},
        {10, 0, 20348, 3, "Windows Server 2022"},
        {5, 3, 0, 1, "Unknown"},
        {6, 4, 0, 1, "Unknown"},
        {10, 1, 22000, 1, "Unknown"},
        {11, 0, 0, 1, "Unknown"},
        {0, 0, 0, 0, "Unknown"},
    };
    for (const auto& c : cases) {
        WindowsVersionRecord record;
        record.majorVersion = c.major;
        record.minorVersion = c.minor;
        record.buildNumber = c.build;
        record.productType = c.productType;
        // The product type is cast to int for the failure message because a uint8_t would be
        // streamed as a character.
        EXPECT_EQ(Vorn::Environment::WindowsOsName(record), c.expected)
            << c.major << "." << c.minor << "." << c.build << " type " << int(c.productType);
    }
}

TEST(WindowsVersionName, AppendsTheServicePackAfterABlank) {
    WindowsVersionRecord record{6, 1, 7601, 1, "Service Pack 1"};
    EXPECT_EQ(Vorn::Environment::WindowsOsName(record), "Windows 7 Service Pack 1");
}

TEST(WindowsVersionName, VersionTestsUseMajorVersionAndBuild) {
    WindowsVersionRecord record{10, 0, 17763, 1, ""};
    EXPECT_TRUE(Vorn::Environment::IsWindows10(record));
    EXPECT_TRUE(Vorn::Environment::IsWindows10Build17763OrLater(record));
    EXPECT_FALSE(Vorn::Environment::IsWindows11(record));
    record.buildNumber = 17762;
    EXPECT_FALSE(Vorn::Environment::IsWindows10Build17763OrLater(record));
    // The major version is still 10 here, so the build alone makes this Windows 11.
    record.buildNumber = 22000;
    EXPECT_TRUE(Vorn::Environment::IsWindows11(record));
    // The build stays at 22000, which shows that a high build is not enough without major version
    // 10.
    record.majorVersion = 6;
    EXPECT_FALSE(Vorn::Environment::IsWindows10(record));
    EXPECT_FALSE(Vorn::Environment::IsWindows11(record));
}

TEST(WindowsVersionName, KernelFamilyAndArchitectureTables) {
    EXPECT_EQ(Vorn::Environment::WindowsKernelName(0, 0), "Windows 3.x");
    EXPECT_EQ(Vorn::Environment::WindowsKernelName(1, 0), "Windows 95");
    // Within family 1 the second argument decides: 0 is Windows 95 and 10 is Windows 98.
    EXPECT_EQ(Vorn::Environment::WindowsKernelName(1, 10), "Windows 98");
    EXPECT_EQ(Vorn::Environment::WindowsKernelName(2, 0), "Windows NT");
    EXPECT_EQ(Vorn::Environment::WindowsKernelName(3, 0), "Unknown");
    EXPECT_EQ(Vorn::Environment::WindowsArchitectureName(9), "X64");
    EXPECT_EQ(Vorn::Environment::WindowsArchitectureName(10), "IA64/32");
    EXPECT_EQ(Vorn::Environment::WindowsArchitectureName(0), "X86");
    EXPECT_EQ(Vorn::Environment::WindowsArchitectureName(4), "Unknown");
    EXPECT_EQ(Vorn::Environment::WindowsArchitectureName(12), "Unknown");  // ARM64
}

}  // namespace
