// Parts of the desktop helper that need no display: the cursor theme's walk, the PNG encoder, the
// text's decoding and the new file, in this process; the helper's log lines are read from the
// events channel's descriptor as the program would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "cursor_names.h"
#include "new_file.h"
#include "png_encoder.h"
#include "text_typing.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"
#include "vorn/user_helper/helper_channel.h"

namespace {

namespace Helper = Vorn::Desktop::Helper;

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The helper's events channel (descriptor 4) while it lives, for the log lines said meanwhile.
class HelperLines {
public:
    HelperLines() {
        saved_ = fcntl(4, F_GETFD) >= 0 ? fcntl(4, F_DUPFD_CLOEXEC, 10) : -1;
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
            // Both ends above 4 first: either may have come as 4 itself.
            reader_ = fcntl(ends[0], F_DUPFD_CLOEXEC, 10);
            const int writer = fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
            close(ends[0]);
            close(ends[1]);
            dup2(writer, 4);
            close(writer);
        }
    }
    ~HelperLines() {
        close(reader_);
        if (saved_ >= 0) {
            dup2(saved_, 4);
            close(saved_);
        } else {
            close(4);
        }
    }
    // The texts of the log lines said so far (each was written whole before its caller went on).
    std::vector<std::string> Said() {
        std::vector<std::string> lines;
        std::string message;
        while (Vorn::UserHelpers::ReceiveHelperMessage(
                   reader_, message,
                   std::chrono::steady_clock::now() + std::chrono::milliseconds(50)) ==
               Vorn::UserHelpers::ChannelResult::Done) {
            if (message.size() > 2 && message[0] == 'l') {
                lines.push_back(message.substr(2));
            }
        }
        return lines;
    }

private:
    int saved_ = -1;
    int reader_ = -1;
};

// A search path the user sets runs to any length, and each theme is looked for in each of its
// folders: only its first folders are looked in, within its first bytes. A theme's cursors in a
// folder past either bound are not found, and what was left out is said.
TEST(ThemeCursorNamesTest, OnlyTheSearchPathsFirstFoldersAreLookedIn) {
    Vorn::Testing::TempFolder icons("vorn-cursor-path");
    icons.Write("first/default/cursors/first_arrow", "cursor");
    icons.Write("last/default/cursors/last_arrow", "cursor");
    const std::string first = icons.Path("first");
    const std::string last = icons.Path("last");
    std::string manyFolders = first;
    for (int folder = 0; folder < 40; ++folder) {
        manyFolders += ":" + icons.Path("missing" + std::to_string(folder));
    }
    const struct {
        std::string label;
        std::string path;
        bool lastLookedIn;
    } cases[] = {
        {"two folders", first + ":" + last, true},
        {"forty folders between", manyFolders + ":" + last, false},
        {"a long folder between", first + ":/" + std::string(9000, 'x') + ":" + last, false},
    };
    for (const auto& c : cases) {
        HelperLines lines;
        Helper::CursorThemeSearch search;
        search.path = c.path;
        const auto names = Helper::ThemeCursorNames(search);
        EXPECT_TRUE(Has(names, "first_arrow")) << c.label;
        EXPECT_EQ(Has(names, "last_arrow"), c.lastLookedIn) << c.label;
        const auto said = lines.Said();
        EXPECT_EQ(said.size() == 1 &&
                      said[0].find("folders more than are looked in") != std::string::npos,
                  !c.lastLookedIn)
            << c.label;
    }
}

// A theme's index names the themes it inherits, in a circle here; an index that is a FIFO is never
// opened to be read (nothing would ever write it).
TEST(ThemeCursorNamesTest, InheritedThemesAreWalkedOnceAndAFifoIndexIsSkipped) {
    Vorn::Testing::TempFolder icons("vorn-cursor-inherits");
    icons.Write("mine/cursors/own", "cursor");
    icons.Write("mine/index.theme", "[Icon Theme]\nInherits=base, ../outside\n");
    icons.Write("base/cursors/inherited", "cursor");
    icons.Write("base/index.theme", "[Icon Theme]\nInherits=mine\n");
    icons.Write("default/cursors/fallback", "cursor");
    icons.MakeFolders("outside/cursors");
    icons.Write("outside/cursors/escaped", "cursor");
    ASSERT_EQ(mkfifo(icons.Path("default/index.theme").c_str(), 0600), 0);
    Helper::CursorThemeSearch search;
    search.path = icons.Root();
    search.theme = "mine";
    EXPECT_EQ(Helper::ThemeCursorNames(search),
              (std::vector<std::string>{"fallback", "inherited", "own"}));
}

TEST(PngEncoderTest, APictureLibpngRefusesGivesNothingAndTheNextOneIsEncoded) {
    const int tooWide = PNG_USER_WIDTH_MAX + 1;
    const std::vector<unsigned char> wide(static_cast<std::size_t>(tooWide) * 3, 0x80);
    EXPECT_TRUE(Helper::EncodeRgbPng(tooWide, 1, wide).empty());

    const std::vector<unsigned char> rgb = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60,
                                            0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0};
    const std::string encoded = Helper::EncodeRgbPng(2, 2, rgb);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, encoded.data(), encoded.size()));
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> decoded(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr));
    EXPECT_EQ(decoded, rgb);
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.height, 2u);
}

// The text the program sends is outside input to the helper too: only well-formed UTF-8 is typed.
TEST(DecodeUtf8Test, OnlyWellFormedTextIsDecoded) {
    EXPECT_EQ(Helper::DecodeUtf8("aя你😀"), std::u32string(U"aя你😀"));
    EXPECT_EQ(Helper::DecodeUtf8(""), std::u32string());
    for (const char* bad : {"\xE4\xBD", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                            "\xFF", "a\xE4\x41\x41"}) {
        EXPECT_FALSE(Helper::DecodeUtf8(bad)) << "bytes " << ::testing::PrintToString(bad);
    }
}

// A new file needs a full path of a file, and a folder on its way; what fails leaves nothing.
TEST(WriteNewFileTest, PathsThatNameNoNewFileAreRefusedAndLeaveNothing) {
    Vorn::Testing::TempFolder folder("vorn-new-file");
    folder.Write("plain", "a file where a folder would be");
    const std::string cases[] = {"relative/shot.png", folder.Path("ends/"),
                                 folder.Path("plain/shot.png"), folder.Path("."),
                                 std::string("/nul\0l", 6)};
    for (const std::string& path : cases) {
        EXPECT_FALSE(Helper::WriteNewFile(path, "png").empty()) << path;
    }
    EXPECT_EQ(folder.EntryCount(), 1u);
    EXPECT_EQ(Helper::WriteNewFile(folder.Path("made/shot.png"), "png"), "");
    EXPECT_EQ(Vorn::Testing::ReadText(folder.Path("made/shot.png")), "png");
    EXPECT_EQ(folder.EntryCount(), 2u);
}

}  // namespace
