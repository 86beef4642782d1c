/*
 * Checks ReadPlainFile against the kinds of entry a path can name: regular files around the size
 * limit, a missing one, a folder, a FIFO, a symbolic link and a device. The fixture makes the
 * entries in a temporary folder, and a table pairs each with a limit, a link rule and the expected
 * outcome and text.
 */
#include "vorn/process/plain_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "vorn/test_support/temp_folder.h"

namespace {

using Vorn::Processes::FinalLink;
using Vorn::Processes::PlainFileRead;
using Vorn::Processes::ReadPlainFile;

// `what` labels a failed check, `entry` is a name inside the fixture's folder, and `text` is what
// the output string must hold afterwards.
struct PlainFileCase {
    const char* what;
    const char* entry;
    std::size_t limit;
    FinalLink link;
    PlainFileRead outcome;
    const char* text;
};

// A folder with one of each kind of entry a reader may be pointed at.
class PlainFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.Write("plain", "0123456789");
        folder_.Write("empty", "");
        folder_.MakeFolders("folder");
        folder_.Link(folder_.Path("plain"), "link");
        // Fatal, because without the FIFO its cases would meet a missing file instead.
        ASSERT_EQ(mkfifo(folder_.Path("fifo").c_str(), 0600), 0);
    }

    Vorn::Testing::TempFolder folder_{"plain-file-test"};
};

TEST_F(PlainFiles, ReadsRegularFilesWithinTheLimitAndNothingElse) {
    // The limit is inclusive: ten bytes pass at 10, and at 9 the file is refused rather than cut
    // short.
    const PlainFileCase cases[] = {
        {"a file within the limit", "plain", 10, FinalLink::Refuse, PlainFileRead::Read,
         "0123456789"},
        {"an empty file", "empty", 10, FinalLink::Refuse, PlainFileRead::Read, ""},
        {"a file one byte over the limit", "plain", 9, FinalLink::Refuse, PlainFileRead::Unusable,
         ""},
        {"a missing file", "missing", 10, FinalLink::Refuse, PlainFileRead::Missing, ""},
        {"a folder", "folder", 10, FinalLink::Refuse, PlainFileRead::Unusable, ""},
        // Opened without O_NONBLOCK this waits for a writer for ever.
        {"a FIFO", "fifo", 10, FinalLink::Refuse, PlainFileRead::Unusable, ""},
        {"a FIFO, links followed", "fifo", 10, FinalLink::Follow, PlainFileRead::Unusable, ""},
        {"a link where links are refused", "link", 10, FinalLink::Refuse, PlainFileRead::Unusable,
         ""},
        {"a link where links are followed", "link", 10, FinalLink::Follow, PlainFileRead::Read,
         "0123456789"},
    };
    for (const PlainFileCase& c : cases) {
        // Set afresh for each case, so an earlier result cannot pass for this one.
        std::string text = "left over";  // emptied by every failure
        EXPECT_EQ(ReadPlainFile(folder_.Path(c.entry), c.limit, text, c.link), c.outcome) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
}

TEST_F(PlainFiles, ADeviceIsNotRead) {
    // /dev/zero never ends: a reader that took it would fill its limit from it.
    std::string text;
    EXPECT_EQ(ReadPlainFile("/dev/zero", 1 << 20, text, FinalLink::Follow),
              PlainFileRead::Unusable);
    EXPECT_TRUE(text.empty());
}

}  // namespace
