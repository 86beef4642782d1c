#include "button/cur_file.h"

#include <gtest/gtest.h>

#include "button/cur_writer.h"

namespace {

using system_mouse_cursor::DecodeCurFile;

TEST(CurFile, ThirtyTwoBitImageKeepsItsAlphaAndHotSpot) {
    CurWriter writer = CurWriter::Solid(4, 0xFF00FF00, 3, 1);
    writer.pixels[1] = 0x80FF0000;  // half-transparent red, top row
    writer.pixels[4] = 0x00000000;  // transparent, second row
    std::string problem;
    const auto image = DecodeCurFile(writer.Bytes(), problem);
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
        const auto image = DecodeCurFile(writer.Bytes(), problem);
        ASSERT_TRUE(image) << bits << ": " << problem;
        EXPECT_EQ(image->argb[0], 0xFF000000u) << bits;
        EXPECT_EQ(image->argb[8], 0xFFFF0000u) << bits;
        EXPECT_EQ(image->argb[9], 0xFFFF0000u) << bits;
        EXPECT_EQ(image->argb[26], 0u) << bits;
    }
}

// Every cut of a good file, and files that contradict themselves, are refused, never read past.
TEST(CurFile, TruncatedAndCorruptFilesAreRefused) {
    const auto good = CurWriter::Solid(8, 0xFFFF0000, 4, 4).Bytes();
    for (std::size_t size = 0; size < good.size(); ++size) {
        std::string problem;
        EXPECT_FALSE(DecodeCurFile({good.begin(), good.begin() + static_cast<long>(size)}, problem))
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
    };
    for (const Corruption& corruption : corruptions) {
        auto bytes = good;
        bytes[corruption.at] = corruption.value;
        std::string problem;
        EXPECT_FALSE(DecodeCurFile(bytes, problem)) << corruption.what;
    }
    std::string problem;
    EXPECT_FALSE(system_mouse_cursor::LoadCurFile("/nonexistent/laser_cursor.cur", problem));
}

}  // namespace
