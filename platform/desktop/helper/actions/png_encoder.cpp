/*
 * Encodes packed RGB rows as PNG into a string through libpng. EncodeRgbPng checks the sizes, and
 * Encode drives the library, which hands its output to AppendBytes piece by piece.
 */
#include "png_encoder.h"

#include <png.h>

#include <csetjmp>

namespace Vorn {
namespace Desktop {
namespace Helper {

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// A string needs no flushing, but without a function here libpng would use its own, which takes
// the I/O pointer for a FILE*.
void NoFlush(png_structp) {}

// libpng reports errors by jumping back to the setjmp here, so nothing in between may need
// destruction.
bool Encode(std::string& out, int width, int height, const std::vector<unsigned char>& rgb) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Both pointers are set before setjmp and not changed after it, so they still hold their
    // values when an error jumps back here to free them.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = 0; row < height; ++row) {
        png_write_row(png, const_cast<png_bytep>(&rgb[static_cast<std::size_t>(row) * width * 3]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::string EncodeRgbPng(int width, int height, const std::vector<unsigned char>& rgb) {
    std::string out;
    // The size check keeps the row offsets in Encode within the buffer: 4 by 3 pixels need 36
    // bytes, and row 2 starts at 24. Output left by a failed encoding is dropped.
    if (width <= 0 || height <= 0 ||
        rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3 ||
        !Encode(out, width, height, rgb)) {
        return {};
    }
    return out;
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
