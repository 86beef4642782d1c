/*
 * Encodes RGB pixels as PNG in memory through a table of libpng's functions, and writes the
 * finished bytes to disk. Encoding is complete before a file is opened, so an encoder error leaves
 * nothing on disk.
 */
#include "png_file.h"

#include <unistd.h>

#include <csetjmp>
#include <cstdio>

#include "png_library.h"

namespace Vorn {
namespace Desktop {

namespace {

// The pointer is the vector that Encode gave to set_write_fn; libpng calls this repeatedly, and
// the bytes are appended in order.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(Png()->get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// What the header's png_jmpbuf does, through the table: the buffer libpng's errors jump back to.
std::jmp_buf& JumpBuffer(const PngLibrary& lib, png_structp png) {
    return *lib.set_longjmp_fn(png, longjmp, sizeof(std::jmp_buf));
}

// libpng reports errors by jumping back here, so nothing in between may need destruction.
bool Encode(const PngLibrary& lib, std::vector<uint8_t>& out, int width, int height,
            const std::vector<uint8_t>& rgb) {
    png_structp png = lib.create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        return false;
    }
    png_infop info = lib.create_info_struct(png);
    // setjmp returns 0 at first and nonzero when a later libpng call fails, so this one branch
    // cleans up for all the calls below.
    if (!info || setjmp(JumpBuffer(lib, png))) {
        lib.destroy_write_struct(&png, &info);
        return false;
    }
    lib.set_write_fn(png, &out, AppendBytes, NoFlush);
    lib.set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    lib.write_info(png, info);
    for (int row = 0; row < height; ++row) {
        // Row 2 of an image 4 pixels wide starts at byte 2 * 4 * 3 = 24.
        lib.write_row(png, const_cast<png_bytep>(&rgb[static_cast<std::size_t>(row) * width * 3]));
    }
    lib.write_end(png, nullptr);
    lib.destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::vector<uint8_t> EncodeRgbPng(int width, int height, const std::vector<uint8_t>& rgb) {
    const PngLibrary* lib = Png();
    std::vector<uint8_t> out;
    // The exact size is required because Encode indexes the rows without checks; a 2 by 2 image
    // needs 12 bytes. Multiplying as size_t avoids overflowing int.
    if (lib == nullptr || width <= 0 || height <= 0 ||
        rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3 ||
        !Encode(*lib, out, width, height, rgb)) {
        return {};
    }
    return out;
}

bool WriteRgbPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    const std::vector<uint8_t> png = EncodeRgbPng(width, height, rgb);
    if (png.empty()) {
        return false;
    }
    // In the same folder as the target, so that the rename stays within one file system and
    // replaces the file in one step.
    const std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wbe");
    if (!file) {
        return false;
    }
    // The data is forced to disk before the rename, so that the final name is not given to bytes
    // still waiting to be written.
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size() &&
                         std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    std::fclose(file);
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace Desktop
}  // namespace Vorn
