/*
 * Makes small archives with MakeZip in a temporary folder and reads them back through ZipArchive.
 * The cases cover listing and reading, files that cannot be opened as archives, and content that
 * exceeds its stated size.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"
#include "vorn/zip/zip_archive.h"
#include "vorn/zip_testing/zip_maker.h"

namespace {

using Vorn::Testing::MakeZip;
using Vorn::Zip::ZipArchive;

class ZipArchiveTest : public testing::Test {
protected:
    Vorn::Testing::TempFolder folder_{"zip-test"};
};

TEST_F(ZipArchiveTest, ListsEntriesAndReadsTheirContent) {
    const std::string path = folder_.Path("a.zip");
    const std::string big(200 * 1024, 'x');  // more than one read buffer
    // One entry of each kind: folder, large file, small file and link. The checks below rely on
    // this order.
    ASSERT_TRUE(MakeZip(path, {{"fw/", "", false},
                               {"fw/app.bin", big, false},
                               {"init.dat", "init", false},
                               {"link", "/etc/passwd", true}}));
    ZipArchive archive;
    ASSERT_TRUE(archive.Open(path));
    const auto entries = archive.Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "fw/");
    EXPECT_TRUE(entries[0].isFolder);
    EXPECT_FALSE(entries[1].isFolder);
    EXPECT_EQ(entries[1].size, big.size());
    EXPECT_FALSE(entries[2].isLink);
    EXPECT_TRUE(entries[3].isLink);

    std::ostringstream content;
    // The 204,800 bytes exceed the 65,536-byte buffer, so ReadTo has to join several reads in
    // order.
    ASSERT_TRUE(archive.ReadTo(entries[1], content));
    EXPECT_EQ(content.str(), big);
}

TEST_F(ZipArchiveTest, RefusesWhatIsNoArchive) {
    // Starts with the letters "PK" as a zip does, but has no directory for libzip to find.
    Vorn::Testing::WriteText(folder_.Path("not.zip"), "PK but not really");
    ZipArchive archive;
    EXPECT_FALSE(archive.Open(folder_.Path("not.zip")));
    EXPECT_FALSE(archive.Open(folder_.Path("missing.zip")));
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_TRUE(archive.Entries().empty());
}

TEST_F(ZipArchiveTest, RefusesContentLongerThanTheStatedSize) {
    const std::string path = folder_.Path("a.zip");
    ASSERT_TRUE(MakeZip(path, {{"app.bin", "0123456789", false}}));
    ZipArchive archive;
    ASSERT_TRUE(archive.Open(path));
    // Only this copy is changed; ReadTo takes the limit from the entry it is given, not from the
    // archive.
    auto entry = archive.Entries().at(0);
    entry.size = 4;  // as if the directory understated it
    std::ostringstream content;
    EXPECT_FALSE(archive.ReadTo(entry, content));
    // The limit holds for what was written as well, not just for the result.
    EXPECT_LE(content.str().size(), 4u);
}

}  // namespace
