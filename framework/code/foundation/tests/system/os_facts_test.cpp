/*
 * Tests how the system's name, version and architecture texts are formed. The parsers turn
 * os-release text and a kernel release into values, and the naming functions combine such values
 * from an OsFacts record. All input is given as literals, so the results do not depend on the
 * host.
 */
#include "system/impl/os_facts.h"

#include <gtest/gtest.h>

namespace {

using Vorn::Linux::OsFacts;

TEST(OsRelease, ParsesQuotedEscapedAndBareValues) {
    auto values = Vorn::Linux::ParseOsRelease(
        "# comment\n"
        "NAME=\"Debian GNU/Linux\"\n"
        "VERSION_ID='12'\n"
        "ID=debian\n"
        "\n"
        "PRETTY_NAME=\"Say \\\"hi\\\" \\\\ there\"\r\n"
        "not a line\n"
        "BAD KEY=x\n"
        "EMPTY=\n");
    EXPECT_EQ(values["NAME"], "Debian GNU/Linux");
    EXPECT_EQ(values["VERSION_ID"], "12");
    EXPECT_EQ(values["ID"], "debian");
    // Inside double quotes a backslash protects the next character, and the carriage return at the
    // line's end is dropped.
    EXPECT_EQ(values["PRETTY_NAME"], "Say \"hi\" \\ there");
    EXPECT_EQ(values["EMPTY"], "");
    // Uses count, as the index operator would add the key and spoil the size check below.
    EXPECT_EQ(values.count("BAD KEY"), 0u);
    EXPECT_EQ(values.size(), 5u);
}

TEST(KernelRelease, GivesFourNumbers) {
    // The first three numbers come from the dotted part and the fourth only from digits right
    // after the dash: 6.1.0-18 gives 18, while -fc and a fourth dotted number give 0. A number too
    // large for 32 bits becomes 0 and the later ones keep their places.
    struct Case {
        const char* release;
        std::array<uint32_t, 4> expected;
    } cases[] = {
        {"6.1.0-18-amd64", {6, 1, 0, 18}},
        {"5.15.0-91-generic", {5, 15, 0, 91}},
        {"6.18.44-fc-v1607", {6, 18, 44, 0}},
        {"6.6.7+rpt-rpi-v8", {6, 6, 7, 0}},
        {"6.9", {6, 9, 0, 0}},
        {"4.19.0.1-x", {4, 19, 0, 0}},
        {"", {0, 0, 0, 0}},
        {"99999999999.1.2", {0, 1, 2, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Vorn::Linux::ParseKernelRelease(c.release), c.expected) << c.release;
    }
}

// Returns a new record each time, so a test can edit its facts without affecting others.
OsFacts Debian() {
    OsFacts facts;
    facts.kernelName = "Linux";
    facts.kernelRelease = "6.1.0-18-amd64";
    facts.machine = "x86_64";
    facts.osRelease = {
        {"NAME", "Debian GNU/Linux"}, {"VERSION", "12 (bookworm)"}, {"VERSION_ID", "12"}};
    return facts;
}

TEST(LinuxOsNames, DescribeTheDistributionAndKernel) {
    OsFacts facts = Debian();
    EXPECT_EQ(Vorn::Linux::LinuxOsName(facts), "Debian GNU/Linux");
    EXPECT_EQ(Vorn::Linux::LinuxProductName(facts), "Debian GNU/Linux");
    EXPECT_EQ(Vorn::Linux::LinuxDisplayVersion(facts), "12 (bookworm)");
    // The kernel release appears as its four parsed numbers, so 6.1.0-18-amd64 becomes 6.1.0.18.
    EXPECT_EQ(Vorn::Linux::LinuxFullName(facts), "Debian GNU/Linux 12 (bookworm)-6.1.0.18-X64");

    facts.osRelease["VARIANT"] = "Server Edition";
    EXPECT_EQ(Vorn::Linux::LinuxProductName(facts), "Debian GNU/Linux Server Edition");

    facts.osRelease.erase("VERSION");
    // VERSION_ID is used only once VERSION is gone.
    EXPECT_EQ(Vorn::Linux::LinuxDisplayVersion(facts), "12");
}

TEST(LinuxOsNames, FallBackWhenOsReleaseIsMissing) {
    OsFacts facts = Debian();
    facts.osRelease.clear();
    EXPECT_EQ(Vorn::Linux::LinuxOsName(facts), "Linux");
    // With no distribution version, a space and not a dash precedes the kernel numbers.
    EXPECT_EQ(Vorn::Linux::LinuxFullName(facts), "Linux 6.1.0.18-X64");
    facts.kernelName.clear();
    // The name is sought in os-release, then in the kernel name, and ends as a fixed word.
    EXPECT_EQ(Vorn::Linux::LinuxOsName(facts), "Unknown");
}

TEST(LinuxOsNames, ArchitectureTexts) {
    EXPECT_EQ(Vorn::Linux::LinuxArchitecture("x86_64"), "X64");
    EXPECT_EQ(Vorn::Linux::LinuxArchitecture("i686"), "X86");
    EXPECT_EQ(Vorn::Linux::LinuxArchitecture("aarch64"), "ARM64");
    EXPECT_EQ(Vorn::Linux::LinuxArchitecture("armv7l"), "ARM");
    // A machine name without a mapping is passed on in upper case.
    EXPECT_EQ(Vorn::Linux::LinuxArchitecture("riscv64"), "RISCV64");
    EXPECT_EQ(Vorn::Linux::LinuxArchitecture(""), "Unknown");
}

}  // namespace
