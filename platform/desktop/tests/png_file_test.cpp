// The PNG encoder when libpng refuses a picture: libpng reports errors by jumping back into the
// encoder, which must then come back empty and leave the encoder usable.
#include "png_file.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<uint8_t> DecodeRgb(const std::vector<uint8_t>& encoded, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, encoded.data(), encoded.size())) {
        return {};
    }
    image.format = PNG_FORMAT_RGB;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        return {};
    }
    return rgb;
}

TEST(PngFile, APictureLibpngRefusesGivesNothingAndTheNextOneIsEncoded) {
    const int tooWide = PNG_USER_WIDTH_MAX + 1;
    const std::vector<uint8_t> wide(static_cast<std::size_t>(tooWide) * 3, 0x80);
    EXPECT_TRUE(Vorn::Desktop::EncodeRgbPng(tooWide, 1, wide).empty());

    const std::vector<uint8_t> rgb = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60,
                                      0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0};
    const std::vector<uint8_t> encoded = Vorn::Desktop::EncodeRgbPng(2, 2, rgb);
    int width = 0;
    int height = 0;
    EXPECT_EQ(DecodeRgb(encoded, width, height), rgb);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
}

}  // namespace
