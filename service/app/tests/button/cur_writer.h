/*
 * Builds .cur files in memory from plain pixel lists, so that tests can decode images whose every
 * pixel they know. Bytes passes a single image to Join, which writes the directory and appends
 * what Bitmap produces for each image; Save puts the same bytes in a file. Callers fill the fields
 * first, and nothing checks them: the lists must match width, height and bitsPerPixel.
 */
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// Writes small cursor files of the .cur format for tests: one image or several, bottom-up rows, a
// 1-bit mask after the colours.
struct CurWriter {
    int width = 4;
    int height = 4;
    int hotX = 1;
    int hotY = 2;
    int bitsPerPixel = 32;          // 32, or 1/4/8 with `palette`
    // Needs width * height entries before Bytes or Bitmap runs, as Bitmap indexes it without a
    // check; the default is empty although width and height are 4.
    std::vector<uint32_t> pixels;   // top row first: ARGB for 32 bits, palette indexes otherwise
    std::vector<uint32_t> palette;  // 0x00RRGGBB
    // Empty means that no pixel is masked; otherwise it needs width * height entries.
    std::vector<bool> masked;       // top row first; true: transparent

    // A file of this one image.
    std::vector<uint8_t> Bytes() const { return Join({*this}); }

    // A file of several images, in this order.
    static std::vector<uint8_t> Join(const std::vector<CurWriter>& images) {
        std::vector<uint8_t> out;
        Put16(out, 0), Put16(out, 2);  // directory: reserved, cursor
        Put16(out, static_cast<uint32_t>(images.size()));
        // Image data starts after the 6-byte header and one 16-byte entry per image: with two
        // images the first bitmap is at 6 + 32 = 38.
        uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
        // Collected apart from out, because all directory entries must come before the first
        // bitmap.
        std::vector<uint8_t> bitmaps;
        for (const CurWriter& image : images) {
            const std::vector<uint8_t> bitmap = image.Bitmap();
            // One byte per side: 256 is stored as 0, which the format reads as 256.
            out.push_back(static_cast<uint8_t>(image.width));
            out.push_back(static_cast<uint8_t>(image.height));
            out.push_back(0), out.push_back(0);
            // In a cursor's directory entry these two fields hold the hot spot; an icon has colour
            // planes and bit depth there.
            Put16(out, static_cast<uint32_t>(image.hotX)),
                Put16(out, static_cast<uint32_t>(image.hotY));
            Put32(out, static_cast<uint32_t>(bitmap.size())), Put32(out, offset);
            offset += static_cast<uint32_t>(bitmap.size());
            bitmaps.insert(bitmaps.end(), bitmap.begin(), bitmap.end());
        }
        out.insert(out.end(), bitmaps.begin(), bitmaps.end());
        return out;
    }

    // The image's bitmap: header, palette, colour rows and mask rows.
    std::vector<uint8_t> Bitmap() const {
        std::vector<uint8_t> out;
        // Rows are padded to whole 4-byte units: 9 pixels of 4 bits are 36 bits, and (36 + 31) /
        // 32 * 4 gives 8 bytes.
        const std::size_t colourStride =
            (static_cast<std::size_t>(width * bitsPerPixel) + 31) / 32 * 4;
        const std::size_t maskStride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
        Put32(out, 40), Put32(out, static_cast<uint32_t>(width));
        // The header's height counts the colour rows and the mask rows together, hence twice the
        // image's.
        Put32(out, static_cast<uint32_t>(height * 2));
        Put16(out, 1), Put16(out, static_cast<uint32_t>(bitsPerPixel));
        Put32(out, 0), Put32(out, 0), Put32(out, 0), Put32(out, 0);
        Put32(out, static_cast<uint32_t>(palette.size())), Put32(out, 0);
        for (uint32_t colour : palette) {
            Put32(out, colour);
        }
        for (int y = height - 1; y >= 0; --y) {
            std::vector<uint8_t> row(colourStride, 0);
            for (int x = 0; x < width; ++x) {
                const uint32_t value = pixels[static_cast<std::size_t>(y * width + x)];
                if (bitsPerPixel == 32) {
                    // Lowest byte first, giving blue, green, red, alpha: 0x80FF0000 becomes 00 00
                    // FF 80.
                    for (int b = 0; b < 4; ++b) {
                        row[static_cast<std::size_t>(x * 4 + b)] =
                            static_cast<uint8_t>(value >> (8 * b));
                    }
                } else {
                    const std::size_t bit = static_cast<std::size_t>(x * bitsPerPixel);
                    // The leftmost pixel takes the highest bits: at 4 bits, x = 0 is shifted by 4
                    // and x = 1 by 0. An index too large for bitsPerPixel would spill into its
                    // left neighbour.
                    row[bit / 8] |= static_cast<uint8_t>(value << (8 - bitsPerPixel - bit % 8));
                }
            }
            out.insert(out.end(), row.begin(), row.end());
        }
        for (int y = height - 1; y >= 0; --y) {
            std::vector<uint8_t> row(maskStride, 0);
            for (int x = 0; x < width; ++x) {
                if (!masked.empty() && masked[static_cast<std::size_t>(y * width + x)]) {
                    // Column 8 sets 0x80 in the row's second byte.
                    row[static_cast<std::size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
                }
            }
            out.insert(out.end(), row.begin(), row.end());
        }
        return out;
    }

    static void Put16(std::vector<uint8_t>& out, uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    static void Put32(std::vector<uint8_t>& out, uint32_t v) {
        Put16(out, v & 0xFFFF);
        Put16(out, v >> 16);
    }

    void Save(const std::string& path) const {
        const auto bytes = Bytes();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    // A square of one opaque colour.
    static CurWriter Solid(int side, uint32_t argb, int hotX, int hotY) {
        // Keeps the default 32 bits with no palette or mask, so the square is opaque only if argb
        // carries alpha 0xFF.
        CurWriter writer;
        writer.width = writer.height = side;
        writer.hotX = hotX;
        writer.hotY = hotY;
        writer.pixels.assign(static_cast<std::size_t>(side * side), argb);
        return writer;
    }
};
