#include "button/cur_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "button/cur_writer.h"
#include "button/largest_allocation.h"

namespace {

using system_mouse_cursor::DecodeCurFile;

TEST(CurFile, ThirtyTwoBitImageKeepsItsAlphaAndHotSpot) {
    CurWriter writer = CurWriter::Solid(4, 0xFF00FF00, 3, 1);
    writer.pixels[1] = 0x80FF0000;  // half-transparent red, top row
    writer.pixels[4] = 0x00000000;  // transparent, second row
    std::string problem;
    const auto image = DecodeCurFile(writer.Bytes(), 0, problem);
    ASSERT_TRUE(image) << problem;
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->height, 4);
    EXPECT_EQ(image->hotX, 3);
    EXPECT_EQ(image->hotY, 1);
    EXPECT_EQ(image->argb[0], 0xFF00FF00u);
    EXPECT_EQ(image->argb[1], 0x80800000u);  // premultiplied
    EXPECT_EQ(image->argb[4], 0u);
    EXPECT_EQ(image->argb[15], 0xFF00FF00u);
}

// Paletted images take their colours from the palette and their transparency from the mask.
TEST(CurFile, PalettedImagesUseThePaletteAndTheMask) {
    for (int bits : {1, 4, 8}) {
        CurWriter writer;
        writer.width = 9;  // rows that do not fill whole bytes
        writer.height = 3;
        writer.bitsPerPixel = bits;
        writer.palette = {0x000000, 0xFF0000};
        writer.pixels.assign(27, 1);
        writer.pixels[0] = 0;
        writer.masked.assign(27, false);
        writer.masked[26] = true;
        std::string problem;
        const auto image = DecodeCurFile(writer.Bytes(), 0, problem);
        ASSERT_TRUE(image) << bits << ": " << problem;
        EXPECT_EQ(image->argb[0], 0xFF000000u) << bits;
        EXPECT_EQ(image->argb[8], 0xFFFF0000u) << bits;
        EXPECT_EQ(image->argb[9], 0xFFFF0000u) << bits;
        EXPECT_EQ(image->argb[26], 0u) << bits;
    }
}

// Of a file with several sizes, the image nearest to the desktop's cursor size is read, with its
// own hot spot; the larger one when two are equally near.
TEST(CurFile, TheImageNearestThePreferredSideIsRead) {
    const std::vector<CurWriter> images = {CurWriter::Solid(16, 0xFFFF0000, 8, 8),
                                           CurWriter::Solid(32, 0xFF00FF00, 16, 16),
                                           CurWriter::Solid(48, 0xFF0000FF, 24, 24)};
    const auto bytes = CurWriter::Join(images);
    const std::pair<int, int> cases[] = {{0, 16},  {10, 16}, {24, 32}, {31, 32},
                                         {40, 48}, {48, 48}, {100, 48}};
    for (const auto& [preferred, side] : cases) {
        std::string problem;
        const auto image = DecodeCurFile(bytes, preferred, problem);
        ASSERT_TRUE(image) << preferred << ": " << problem;
        EXPECT_EQ(image->width, side) << preferred;
        EXPECT_EQ(image->hotX, side / 2) << preferred;
        EXPECT_EQ(image->argb[0], images[static_cast<std::size_t>(side / 16 - 1)].pixels[0])
            << preferred;
    }
}

// Every cut of a good file, and files that contradict themselves, are refused, never read past.
TEST(CurFile, TruncatedAndCorruptFilesAreRefused) {
    const auto good = CurWriter::Solid(8, 0xFFFF0000, 4, 4).Bytes();
    for (std::size_t size = 0; size < good.size(); ++size) {
        std::string problem;
        EXPECT_FALSE(
            DecodeCurFile({good.begin(), good.begin() + static_cast<long>(size)}, 0, problem))
            << size;
        EXPECT_FALSE(problem.empty());
    }
    struct Corruption {
        const char* what;
        std::size_t at;
        uint8_t value;
    };
    const std::vector<Corruption> corruptions = {
        {"an icon, not a cursor", 2, 1},
        {"no images", 4, 0},
        {"image offset beyond the file", 21, 0x7F},
        {"image size beyond the file", 17, 0x7F},
        {"header size unknown", 22, 12},
        {"24-bit colours", 36, 24},
        {"compressed", 38, 1},
        {"hot spot outside", 10, 9},
        {"PNG image", 22, 0x89},
        {"more images than the file holds", 5, 0xFF},
    };
    for (const Corruption& corruption : corruptions) {
        auto bytes = good;
        bytes[corruption.at] = corruption.value;
        std::string problem;
        EXPECT_FALSE(DecodeCurFile(bytes, 0, problem)) << corruption.what;
    }
    std::string problem;
    EXPECT_FALSE(system_mouse_cursor::LoadCurFile("/nonexistent/laser_cursor.cur", 0, problem));

    // A good image followed by megabytes of anything is no cursor file: it is not read.
    const std::string huge =
        (std::filesystem::temp_directory_path() / ("vellix_huge_" + std::to_string(getpid())))
            .string();
    auto padded = good;
    padded.resize(4 * 1024 * 1024 + 1);
    std::ofstream(huge, std::ios::binary)
        .write(reinterpret_cast<const char*>(padded.data()),
               static_cast<std::streamsize>(padded.size()));
    EXPECT_FALSE(system_mouse_cursor::LoadCurFile(huge, 0, problem));
    std::filesystem::remove(huge);
}

// A cursor file is read whole up to the 4 MiB bound, and refused past it.
TEST(CurFile, AFileIsReadWholeUpToTheBound) {
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("vellix_cur_read_" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(folder);
    std::ifstream shipped(VELLIX_LASER_CURSOR_FILE, std::ios::binary);
    const std::vector<uint8_t> laser{std::istreambuf_iterator<char>(shipped),
                                     std::istreambuf_iterator<char>()};
    ASSERT_GT(laser.size(), 1024u);
    struct Case {
        const char* what;
        std::size_t size;
        bool read;
    };
    const Case cases[] = {
        {"empty", 0, true},
        {"the shipped laser cursor's size", laser.size(), true},
        {"the largest a cursor file may be", 4 * 1024 * 1024, true},
        {"one byte over", 4 * 1024 * 1024 + 1, false},
    };
    for (const Case& test : cases) {
        std::vector<uint8_t> content(test.size);
        for (std::size_t at = 0; at < content.size(); ++at) {
            content[at] = laser[at % laser.size()];
        }
        const std::string path = folder + "/cursor.cur";
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(content.data()),
                   static_cast<std::streamsize>(content.size()));
        std::string problem;
        const auto bytes = system_mouse_cursor::ReadCursorFile(path, problem);
        if (test.read) {
            EXPECT_EQ(problem, "") << test.what;
            EXPECT_EQ(bytes, content) << test.what;
        } else {
            EXPECT_EQ(problem, "larger than any cursor file") << test.what;
            EXPECT_TRUE(bytes.empty()) << test.what;
        }
    }
    std::string problem;
    EXPECT_TRUE(system_mouse_cursor::LoadCurFile(VELLIX_LASER_CURSOR_FILE, 48, problem)) << problem;
    std::filesystem::remove_all(folder);
}

// The laser cursor is read at every press into a buffer of its own size, never one of the 4 MiB
// bound: a bound-sized block freed each time taught the allocator to keep megabytes unused on the
// thread's heap for good.
TEST(CurFile, TheLaserCursorIsReadWithoutABlockOfTheBoundsSize) {
    std::string problem;
    std::vector<uint8_t> bytes;
    std::size_t largest = 0;
    {
        const vellix::testing::LargestAllocation measure;
        bytes = system_mouse_cursor::ReadCursorFile(VELLIX_LASER_CURSOR_FILE, problem);
        largest = measure.Bytes();
    }
    EXPECT_EQ(problem, "");
    ASSERT_GT(bytes.size(), 1024u);
    EXPECT_LE(largest, 2 * bytes.size());
}

// The laser cursor the build draws and puts beside the program: in every size a red dot at the hot
// spot, in the image's centre, with a soft glow that fades out before the image's border.
TEST(CurFile, TheShippedLaserCursorIsARedDotWithAGlowInEverySize) {
    std::ifstream in(VELLIX_LASER_CURSOR_FILE, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    ASSERT_GE(bytes.size(), 6u);
    std::vector<int> sides;
    for (std::size_t i = 0; i < static_cast<std::size_t>(bytes[4] | bytes[5] << 8); ++i) {
        ASSERT_LT(6 + i * 16, bytes.size());
        sides.push_back(bytes[6 + i * 16] == 0 ? 256 : bytes[6 + i * 16]);
    }
    for (int usual : {24, 32, 48}) {  // the cursor sizes of most desktops
        EXPECT_NE(std::find(sides.begin(), sides.end(), usual), sides.end()) << usual;
    }
    for (int side : sides) {
        std::string problem;
        const auto image = DecodeCurFile(bytes, side, problem);
        ASSERT_TRUE(image) << side << ": " << problem;
        ASSERT_EQ(image->width, side);
        EXPECT_EQ(image->height, side);
        EXPECT_EQ(image->hotX, side / 2);
        EXPECT_EQ(image->hotY, side / 2);
        const auto pixel = [&image, side](int x, int y) {
            return image->argb[static_cast<std::size_t>(y * side + x)];
        };
        const uint32_t centre = pixel(side / 2, side / 2);
        const uint32_t red = (centre >> 16) & 0xFF;
        EXPECT_EQ(centre >> 24, 0xFFu) << side;
        EXPECT_GT(red, 0xC0u) << side;
        EXPECT_GT(red, 2 * (centre & 0xFF)) << side << ": " << std::hex << centre;
        // Between the dot and the border the glow shows through, red and partly transparent.
        const uint32_t glow = pixel(side / 2 + side * 3 / 10, side / 2);
        EXPECT_GT(glow >> 24, 0u) << side;
        EXPECT_LT(glow >> 24, 0xFFu) << side;
        EXPECT_GT((glow >> 16) & 0xFF, 2 * (glow & 0xFF)) << side;
        for (const auto& corner :
             {std::make_pair(0, 0), std::make_pair(side - 1, side - 1), std::make_pair(0, side / 2),
              std::make_pair(side - 1, side / 2)}) {
            EXPECT_EQ(pixel(corner.first, corner.second), 0u) << side;
        }
    }
}

}  // namespace
