/*
 * Checks how a FileVersion object loads the version record held in an ELF file and hands out its
 * numbers and texts. The good cases read a fixture library whose path is a build macro, and one
 * reads the shared object that the framework itself was loaded from. The failure cases use absent,
 * foreign and damaged files, some of them made from the fixture's own bytes, and expect Load to
 * return false with zero versions and empty texts. Load comes before the getters in each test,
 * because they answer from the last load.
 */
#include "vorn/system/file_version.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vorn/foundation/exception.h"
#include "vorn/system/version.h"

namespace {

std::vector<char> ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), {});
}

// Writes bytes to a file in the test's temporary folder and gives its path.
std::string WriteTemporary(const std::string& name, const std::vector<char>& bytes) {
    // TempDir ends in a path separator, so the name is appended directly.
    const std::string path = ::testing::TempDir() + name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file, so the caller can read it at once.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
    return path;
}

TEST(FileVersionTest, ReadsTheRecordThatTheBuildStamped) {
    Vorn::FileVersion version;
    ASSERT_TRUE(version.Load(VORN_VERSION_FIXTURE));
    EXPECT_EQ(version.GetFileVersion().ToString(), "1.2.3.4");
    EXPECT_EQ(version.GetProductVersion().ToString(), "5.6.7.0");
    EXPECT_EQ(version.GetTranslation(), "040904e4");
    EXPECT_EQ(version.GetStringFileInfo("CompanyName"), "Quote \" and \\ back");
    EXPECT_EQ(version.GetStringFileInfo("FileVersion"), "1.2.3.4");
    EXPECT_EQ(version.GetStringFileInfo("Empty"), "");
    // A missing key and a key with an empty value both give an empty string, so callers cannot
    // tell them apart by the text.
    EXPECT_EQ(version.GetStringFileInfo("Missing"), "");
}

TEST(FileVersionTest, EachTextGetterReadsItsOwnEntry) {
    Vorn::FileVersion version;
    ASSERT_TRUE(version.Load(VORN_VERSION_FIXTURE));
    using Getter = std::string (Vorn::FileVersion::*)() const;
    // The eight expected texts all differ, so a getter that reads a neighbour's key fails here.
    const std::pair<Getter, std::string> cases[] = {
        {&Vorn::FileVersion::GetCompanyName, "Quote \" and \\ back"},
        {&Vorn::FileVersion::GetFileDescription, "Fixture library"},
        {&Vorn::FileVersion::GetFileVersionText, "1.2.3.4"},
        {&Vorn::FileVersion::GetInternalName, "fixture"},
        {&Vorn::FileVersion::GetLegalCopyright, "(c) nobody"},
        {&Vorn::FileVersion::GetOriginalFilename, "libvorn_version_fixture.so"},
        {&Vorn::FileVersion::GetProductName, "Fixture product"},
        {&Vorn::FileVersion::GetProductVersionText, "5.6.7 beta"},
    };
    for (const auto& [getter, expected] : cases) {
        EXPECT_EQ((version.*getter)(), expected);
    }
}

TEST(FileVersionTest, AnObjectManagerPrefixNamesTheSameFile) {
    Vorn::FileVersion version;
    ASSERT_TRUE(version.Load(std::string("\\??\\") + VORN_VERSION_FIXTURE));
    EXPECT_EQ(version.GetFileVersion().ToString(), "1.2.3.4");
}

TEST(FileVersionTest, TheFrameworkLibraryCarriesItsRecord) {
    // Any function of the framework library tells where the library was loaded from.
    const auto address = reinterpret_cast<uintptr_t>(&Vorn::SystemErrorMessage);
    Dl_info info{};
    // dladdr returns 0 on failure, and on success fills in the path of the object that contains
    // the address.
    ASSERT_NE(::dladdr(reinterpret_cast<const void*>(address), &info), 0);
    Vorn::FileVersion version;
    ASSERT_TRUE(version.Load(info.dli_fname)) << info.dli_fname;
    EXPECT_EQ(version.GetStringFileInfo("ProductName"), "Vorn");
    EXPECT_EQ(version.GetProductName(), "Vorn");
    // Its record has no company entry.
    EXPECT_EQ(version.GetCompanyName(), "");
    // Only the value that stands for no record is ruled out, so a change of version number needs
    // no edit here.
    EXPECT_NE(version.GetFileVersion().ToString(), "0.0.0.0");
}

TEST(FileVersionTest, FilesWithoutARecordGiveNoVersion) {
    std::vector<char> truncated = ReadBytes(VORN_VERSION_FIXTURE);
    // The ELF magic at the start survives the cut, so the load must fail on the missing rest and
    // not on the first bytes.
    truncated.resize(truncated.size() / 2);
    std::vector<char> badSectionTable = ReadBytes(VORN_VERSION_FIXTURE);
    // e_shoff of a 64-bit header, pointed far beyond the end of the file.
    for (size_t index = 0x28; index < 0x30; ++index) {
        // Eight bytes of 0x7f give the offset 0x7f7f7f7f7f7f7f7f, which is positive even as a
        // signed 64-bit number, so a check for negative values would not catch it.
        badSectionTable[index] = '\x7f';
    }
    const std::string paths[] = {
        VORN_UNVERSIONED_FIXTURE,
        "/nonexistent/file",
        WriteTemporary("vorn_not_elf", {'n', 'o', 't', ' ', 'E', 'L', 'F'}),
        WriteTemporary("vorn_empty", {}),
        WriteTemporary("vorn_truncated", truncated),
        WriteTemporary("vorn_bad_sections", badSectionTable),
    };
    for (const std::string& path : paths) {
        Vorn::FileVersion version;
        EXPECT_FALSE(version.Load(path)) << path;
        EXPECT_EQ(version.GetFileVersion().ToString(), "0.0.0.0") << path;
        EXPECT_EQ(version.GetProductVersion().ToString(), "0.0.0.0") << path;
        EXPECT_EQ(version.GetStringFileInfo("CompanyName"), "") << path;
        EXPECT_EQ(version.GetCompanyName(), "") << path;
        EXPECT_EQ(version.GetProductVersionText(), "") << path;
    }
    // A failed load after a good one leaves no record behind to read from.
    Vorn::FileVersion version;
    ASSERT_TRUE(version.Load(VORN_VERSION_FIXTURE));
    EXPECT_FALSE(version.Load(VORN_UNVERSIONED_FIXTURE));
    EXPECT_EQ(version.GetCompanyName(), "");
    EXPECT_EQ(version.GetFileVersion().ToString(), "0.0.0.0");
}

}  // namespace
