#include "button/cur_file.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace system_mouse_cursor {

namespace {

constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kBitmapHeaderSize = 40;
constexpr int kLargestSide = 256;
constexpr std::size_t kLargestHeaderSize = 124;
constexpr std::size_t kLargestFile = 4 * 1024 * 1024;
// Read at a time from a file that turns out larger than it said.
constexpr std::size_t kReadPiece = 64 * 1024;

// Little-endian reads at offsets the caller has checked against the size.
uint16_t Read16(const std::vector<uint8_t>& bytes, std::size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
uint32_t Read32(const std::vector<uint8_t>& bytes, std::size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Bitmap rows are padded to four bytes.
std::size_t RowBytes(int width, int bitsPerPixel) {
    return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel) + 31) / 32 * 4;
}

// The palette index of pixel x in a row of 1, 4 or 8 bits per pixel.
unsigned PaletteIndex(const uint8_t* row, int x, int bitsPerPixel) {
    const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bitsPerPixel);
    const unsigned byte = row[bit / 8];
    const unsigned shift = 8 - static_cast<unsigned>(bitsPerPixel) - bit % 8;
    return (byte >> shift) & ((1u << bitsPerPixel) - 1);
}

// The directory entry of the image whose side is nearest to the preferred one (the larger of two
// equally near ones); the first entry when no side is preferred. The caller checked that every
// entry lies inside the file.
std::size_t ChooseEntry(const std::vector<uint8_t>& bytes, std::size_t count, int preferredSide) {
    std::size_t chosen = kDirectorySize;
    int chosenSide = 0;
    for (std::size_t i = 0; i < count && preferredSide > 0; ++i) {
        const std::size_t entry = kDirectorySize + i * kEntrySize;
        const int side = bytes[entry] == 0 ? kLargestSide : bytes[entry];  // 0 stands for 256
        const int distance = std::abs(side - preferredSide);
        const int chosenDistance = std::abs(chosenSide - preferredSide);
        if (i == 0 || distance < chosenDistance ||
            (distance == chosenDistance && side > chosenSide)) {
            chosen = entry;
            chosenSide = side;
        }
    }
    return chosen;
}

// The image of one directory entry.
std::optional<Vorn::Desktop::CursorImage> DecodeEntry(const std::vector<uint8_t>& bytes,
                                                      std::size_t entry, std::string& problem) {
    Vorn::Desktop::CursorImage image;
    image.hotX = Read16(bytes, entry + 4);
    image.hotY = Read16(bytes, entry + 6);
    const uint32_t dataSize = Read32(bytes, entry + 8);
    const uint32_t dataOffset = Read32(bytes, entry + 12);
    if (dataOffset > bytes.size() || dataSize > bytes.size() - dataOffset ||
        dataSize < kBitmapHeaderSize) {
        problem = "the image lies outside the file";
        return std::nullopt;
    }
    const std::size_t header = dataOffset;
    const uint32_t headerSize = Read32(bytes, header);
    if (headerSize < kBitmapHeaderSize || headerSize > kLargestHeaderSize) {
        problem = "unknown image header (PNG images are not read)";
        return std::nullopt;
    }
    const int32_t width = static_cast<int32_t>(Read32(bytes, header + 4));
    const int32_t doubledHeight = static_cast<int32_t>(Read32(bytes, header + 8));
    const int bitsPerPixel = Read16(bytes, header + 14);
    const uint32_t compression = Read32(bytes, header + 16);
    uint32_t paletteSize = Read32(bytes, header + 32);
    // The height counts the colour image and the mask below it.
    const int32_t height = doubledHeight / 2;
    if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide ||
        compression != 0) {
        problem = "unsupported image size or compression";
        return std::nullopt;
    }
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 32) {
        problem = "unsupported colour depth " + std::to_string(bitsPerPixel);
        return std::nullopt;
    }
    if (bitsPerPixel <= 8 && (paletteSize == 0 || paletteSize > (1u << bitsPerPixel))) {
        paletteSize = 1u << bitsPerPixel;
    } else if (bitsPerPixel == 32) {
        paletteSize = 0;
    }
    const std::size_t palette = header + headerSize;
    const std::size_t colourRows = palette + paletteSize * 4;
    const std::size_t colourStride = RowBytes(width, bitsPerPixel);
    const std::size_t maskRows = colourRows + colourStride * static_cast<std::size_t>(height);
    const std::size_t maskStride = RowBytes(width, 1);
    const std::size_t end = maskRows + maskStride * static_cast<std::size_t>(height);
    if (end > static_cast<std::size_t>(dataOffset) + dataSize) {
        problem = "the image is truncated";
        return std::nullopt;
    }
    if (image.hotX >= width || image.hotY >= height) {
        problem = "the hot spot lies outside the image";
        return std::nullopt;
    }
    image.width = width;
    image.height = height;
    image.argb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up.
        const std::size_t stored = static_cast<std::size_t>(height - 1 - y);
        const uint8_t* colour = &bytes[colourRows + stored * colourStride];
        const uint8_t* mask = &bytes[maskRows + stored * maskStride];
        for (int x = 0; x < width; ++x) {
            uint32_t argb;
            if (bitsPerPixel == 32) {
                argb = Read32(bytes,
                              colourRows + stored * colourStride + static_cast<std::size_t>(x) * 4);
                anyAlpha = anyAlpha || (argb >> 24) != 0;
            } else {
                const std::size_t at = palette + PaletteIndex(colour, x, bitsPerPixel) * 4;
                argb = (Read32(bytes, at) & 0xFFFFFF) | 0xFF000000;
            }
            const bool transparent = (mask[x / 8] >> (7 - x % 8)) & 1;
            if (bitsPerPixel != 32 && transparent) {
                argb = 0;
            }
            image.argb[static_cast<std::size_t>(y * width + x)] = argb;
        }
    }
    if (bitsPerPixel == 32 && !anyAlpha) {
        // An old-style 32-bit image without alpha: the mask says what shows.
        for (int y = 0; y < height; ++y) {
            const uint8_t* mask =
                &bytes[maskRows + static_cast<std::size_t>(height - 1 - y) * maskStride];
            for (int x = 0; x < width; ++x) {
                uint32_t& pixel = image.argb[static_cast<std::size_t>(y * width + x)];
                pixel = ((mask[x / 8] >> (7 - x % 8)) & 1) ? 0 : (pixel | 0xFF000000);
            }
        }
    }
    // X wants premultiplied alpha.
    for (uint32_t& pixel : image.argb) {
        const uint32_t alpha = pixel >> 24;
        const uint32_t r = ((pixel >> 16) & 0xFF) * alpha / 255;
        const uint32_t g = ((pixel >> 8) & 0xFF) * alpha / 255;
        const uint32_t b = (pixel & 0xFF) * alpha / 255;
        pixel = alpha << 24 | r << 16 | g << 8 | b;
    }
    return image;
}

}  // namespace

std::optional<Vorn::Desktop::CursorImage> DecodeCurFile(const std::vector<uint8_t>& bytes,
                                                        int preferredSide, std::string& problem) {
    if (bytes.size() < kDirectorySize + kEntrySize) {
        problem = "too short for a cursor directory";
        return std::nullopt;
    }
    const std::size_t count = Read16(bytes, 4);
    if (Read16(bytes, 0) != 0 || Read16(bytes, 2) != 2 || count == 0) {
        problem = "not a cursor file";
        return std::nullopt;
    }
    if (kDirectorySize + count * kEntrySize > bytes.size()) {
        problem = "the cursor directory is truncated";
        return std::nullopt;
    }
    return DecodeEntry(bytes, ChooseEntry(bytes, count, preferredSide), problem);
}

std::vector<uint8_t> ReadCursorFile(const std::string& path, std::string& problem) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = "cannot open the file";
        return {};
    }
    // The buffer is as large as the file, never as large as the bound: one of the bound's size,
    // taken at every laser press, was 4 MiB of zeroes written each time, and once freed it taught
    // the allocator to keep that much unused on the thread's heap for good.
    in.seekg(0, std::ios::end);
    const std::streamoff told = in.tellg();
    in.clear();
    in.seekg(0, std::ios::beg);
    // One byte more than the file says it holds, so that its end is seen at once (and a file that
    // grows meanwhile is still read up to the bound).
    std::size_t piece = std::min(told > 0 ? static_cast<std::size_t>(told) : 0, kLargestFile) + 1;
    std::vector<uint8_t> bytes;
    while (in && bytes.size() <= kLargestFile) {
        const std::size_t had = bytes.size();
        piece = std::min(piece, kLargestFile + 1 - had);
        bytes.resize(had + piece);
        in.read(reinterpret_cast<char*>(bytes.data() + had), static_cast<std::streamsize>(piece));
        bytes.resize(had + static_cast<std::size_t>(in.gcount()));
        piece = kReadPiece;
    }
    // A cursor file holds a few images of at most 256 pixels a side; anything far larger is no
    // cursor and is not read any further.
    if (bytes.size() > kLargestFile) {
        problem = "larger than any cursor file";
        return {};
    }
    if (in.bad()) {
        problem = "cannot read the file";
        return {};
    }
    return bytes;
}

std::optional<Vorn::Desktop::CursorImage> LoadCurFile(const std::string& path, int preferredSide,
                                                      std::string& problem) {
    problem.clear();
    const std::vector<uint8_t> bytes = ReadCursorFile(path, problem);
    if (!problem.empty()) {
        return std::nullopt;
    }
    return DecodeCurFile(bytes, preferredSide, problem);
}

}  // namespace system_mouse_cursor
