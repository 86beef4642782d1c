#include "vorn/extras/file/file_links.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "vorn/test_support/temp_folder.h"

namespace Vorn {
namespace {

// The temporary folder may itself lie below a link (/tmp on some systems): compare with the
// folder's own final form.
std::string RealRoot(const Testing::TempFolder& folder) {
    char* resolved = ::realpath(folder.Root().c_str(), nullptr);
    std::string root = resolved != nullptr ? resolved : "";
    std::free(resolved);
    return root;
}

TEST(FileLinks, DirectoryLinkResolvesToItsTarget) {
    Testing::TempFolder folder;
    folder.MakeFolders("target/inner");
    folder.Write("target/inner/file.txt", "x");
    ASSERT_TRUE(CreateDirectoryLink(folder.Path("link"), folder.Path("target")));
    EXPECT_TRUE(IsReparsePoint(folder.Path("link")));

    const std::string root = RealRoot(folder);
    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {folder.Path("link"), root + "/target"},
        {folder.Path("link/inner"), root + "/target/inner"},
        {folder.Path("link/inner/../inner/file.txt"), root + "/target/inner/file.txt"},
    };
    for (const auto& c : cases) {
        const auto [error, path] = GetFinalPath(c.path);
        EXPECT_FALSE(error) << c.path;
        ASSERT_TRUE(path) << c.path;
        EXPECT_EQ(*path, c.expected);
    }
}

TEST(FileLinks, OrdinaryEntriesAreNotLinks) {
    Testing::TempFolder folder;
    folder.Write("plain.txt", "x");
    folder.MakeFolders("dir");
    EXPECT_FALSE(IsReparsePoint(folder.Path("plain.txt")));
    EXPECT_FALSE(IsReparsePoint(folder.Path("dir")));
    EXPECT_FALSE(IsReparsePoint(folder.Path("missing")));
    // A link whose target is missing is still a link.
    ASSERT_TRUE(CreateDirectoryLink(folder.Path("dangling"), folder.Path("nowhere")));
    EXPECT_TRUE(IsReparsePoint(folder.Path("dangling")));
}

TEST(FileLinks, FailuresReportTheSystemError) {
    Testing::TempFolder folder;
    folder.Write("plain.txt", "x");
    ASSERT_TRUE(CreateDirectoryLink(folder.Path("dangling"), folder.Path("nowhere")));
    // An existing entry is never replaced.
    EXPECT_FALSE(CreateDirectoryLink(folder.Path("plain.txt"), folder.Path("nowhere")));

    struct Case {
        std::string path;
        int error;
    };
    const Case cases[] = {
        {folder.Path("missing"), ENOENT},
        {folder.Path("dangling"), ENOENT},
        {folder.Path("plain.txt/below"), ENOTDIR},
    };
    for (const auto& c : cases) {
        const auto [error, path] = GetFinalPath(c.path);
        EXPECT_EQ(error, std::error_code(c.error, std::system_category())) << c.path;
        EXPECT_FALSE(path) << c.path;
    }
}

}  // namespace
}  // namespace Vorn
