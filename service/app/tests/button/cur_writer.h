#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// Writes small cursor files of the .cur format for tests: one image, bottom-up rows, a 1-bit
// mask after the colours.
struct CurWriter {
    int width = 4;
    int height = 4;
    int hotX = 1;
    int hotY = 2;
    int bitsPerPixel = 32;          // 32, or 1/4/8 with `palette`
    std::vector<uint32_t> pixels;   // top row first: ARGB for 32 bits, palette indexes otherwise
    std::vector<uint32_t> palette;  // 0x00RRGGBB
    std::vector<bool> masked;       // top row first; true: transparent

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out;
        auto put16 = [&out](uint32_t v) {
            out.push_back(static_cast<uint8_t>(v));
            out.push_back(static_cast<uint8_t>(v >> 8));
        };
        auto put32 = [&](uint32_t v) {
            put16(v & 0xFFFF);
            put16(v >> 16);
        };
        const std::size_t colourStride =
            (static_cast<std::size_t>(width * bitsPerPixel) + 31) / 32 * 4;
        const std::size_t maskStride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
        const std::size_t dataSize = 40 + palette.size() * 4 +
                                     (colourStride + maskStride) * static_cast<std::size_t>(height);
        put16(0), put16(2), put16(1);  // directory: reserved, cursor, one image
        out.push_back(static_cast<uint8_t>(width)), out.push_back(static_cast<uint8_t>(height));
        out.push_back(0), out.push_back(0);
        put16(static_cast<uint32_t>(hotX)), put16(static_cast<uint32_t>(hotY));
        put32(static_cast<uint32_t>(dataSize)), put32(22);
        put32(40), put32(static_cast<uint32_t>(width)), put32(static_cast<uint32_t>(height * 2));
        put16(1), put16(static_cast<uint32_t>(bitsPerPixel));
        put32(0), put32(0), put32(0), put32(0), put32(static_cast<uint32_t>(palette.size())),
            put32(0);
        for (uint32_t colour : palette) {
            put32(colour);
        }
        for (int y = height - 1; y >= 0; --y) {
            std::vector<uint8_t> row(colourStride, 0);
            for (int x = 0; x < width; ++x) {
                const uint32_t value = pixels[static_cast<std::size_t>(y * width + x)];
                if (bitsPerPixel == 32) {
                    for (int b = 0; b < 4; ++b) {
                        row[static_cast<std::size_t>(x * 4 + b)] =
                            static_cast<uint8_t>(value >> (8 * b));
                    }
                } else {
                    const std::size_t bit = static_cast<std::size_t>(x * bitsPerPixel);
                    row[bit / 8] |= static_cast<uint8_t>(value << (8 - bitsPerPixel - bit % 8));
                }
            }
            out.insert(out.end(), row.begin(), row.end());
        }
        for (int y = height - 1; y >= 0; --y) {
            std::vector<uint8_t> row(maskStride, 0);
            for (int x = 0; x < width; ++x) {
                if (!masked.empty() && masked[static_cast<std::size_t>(y * width + x)]) {
                    row[static_cast<std::size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
                }
            }
            out.insert(out.end(), row.begin(), row.end());
        }
        return out;
    }

    void Save(const std::string& path) const {
        const auto bytes = Bytes();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    // A square of one opaque colour.
    static CurWriter Solid(int side, uint32_t argb, int hotX, int hotY) {
        CurWriter writer;
        writer.width = writer.height = side;
        writer.hotX = hotX;
        writer.hotY = hotY;
        writer.pixels.assign(static_cast<std::size_t>(side * side), argb);
        return writer;
    }
};
