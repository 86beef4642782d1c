// Draws the laser pointer's cursor, a red dot with a soft glow around it, and writes it as a
// cursor file (.cur) with one image for each side named on the command line, so that the desktop
// can take the one nearest to its cursor size. The hot spot is the dot's centre.
//
//   make_laser_cursor OUTPUT SIDE...
//
// The file is written beside OUTPUT first and renamed into place.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kSmallestSide = 8;
constexpr int kLargestSide = 256;  // a cursor directory entry holds sides up to 256

struct Colour {
    double red, green, blue;
};

constexpr Colour kDotRed{255, 28, 18};
constexpr Colour kDotCentre{255, 110, 96};  // the brighter middle of a laser spot
constexpr Colour kGlowRed{255, 36, 24};
constexpr double kGlowOpacity = 0.55;

// One image: straight (not premultiplied) BGRA pixels, top row first.
struct Image {
    int side = 0;
    std::vector<uint32_t> argb;
    int HotSpot() const { return side / 2; }
};

double Clamp01(double value) {
    return std::min(1.0, std::max(0.0, value));
}

uint32_t Pack(double alpha, const Colour& colour) {
    const auto channel = [](double value) {
        return static_cast<uint32_t>(std::lround(std::min(255.0, std::max(0.0, value))));
    };
    if (alpha <= 0.0) {
        return 0;
    }
    return channel(alpha * 255.0) << 24 | channel(colour.red) << 16 | channel(colour.green) << 8 |
           channel(colour.blue);
}

Colour Mix(const Colour& from, const Colour& to, double share) {
    return {from.red + (to.red - from.red) * share, from.green + (to.green - from.green) * share,
            from.blue + (to.blue - from.blue) * share};
}

// The dot fills about a third of the side; the glow fades from its edge to nothing just inside
// the image's border. Pixel centres lie on whole coordinates, so the hot spot's pixel is the
// dot's exact centre.
Image Draw(int side) {
    Image image;
    image.side = side;
    image.argb.resize(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    const double centre = image.HotSpot();
    const double glowEnd = side / 2.0 - 1.0;
    const double dotRadius = std::max(1.5, side * 0.15);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double distance = std::hypot(x - centre, y - centre);
            // How much of the pixel the dot covers (a one-pixel soft edge).
            const double dot = Clamp01(dotRadius + 0.5 - distance);
            const double fade = Clamp01((distance - dotRadius) / (glowEnd - dotRadius));
            const double glow = distance >= glowEnd ? 0.0 : kGlowOpacity * (1 - fade) * (1 - fade);
            const double alpha = dot + (1 - dot) * glow;
            const Colour dotColour =
                Mix(kDotCentre, kDotRed, Clamp01(distance / (dotRadius * 0.6)));
            const double dotShare = alpha > 0 ? dot / alpha : 0;
            image.argb[static_cast<std::size_t>(y * side + x)] =
                Pack(alpha, Mix(kGlowRed, dotColour, dotShare));
        }
    }
    return image;
}

void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::size_t MaskStride(int side) {
    return (static_cast<std::size_t>(side) + 31) / 32 * 4;
}

// The image's device-independent bitmap: its header, the 32-bit colours bottom row first, then
// the 1-bit mask (set where nothing shows) for programs that ignore the alpha.
std::vector<uint8_t> Bitmap(const Image& image) {
    std::vector<uint8_t> out;
    const uint32_t side = static_cast<uint32_t>(image.side);
    const std::size_t colourBytes = static_cast<std::size_t>(side) * side * 4;
    const std::size_t maskBytes = MaskStride(image.side) * side;
    Put32(out, 40);        // header size
    Put32(out, side);      // width
    Put32(out, side * 2);  // height of the colours and the mask together
    Put16(out, 1);         // planes
    Put16(out, 32);        // bits per pixel
    Put32(out, 0);         // no compression
    Put32(out, static_cast<uint32_t>(colourBytes + maskBytes));
    for (int unused = 0; unused < 4; ++unused) {
        Put32(out, 0);  // resolution and palette: none
    }
    for (int y = image.side - 1; y >= 0; --y) {
        for (int x = 0; x < image.side; ++x) {
            Put32(out, image.argb[static_cast<std::size_t>(y * image.side + x)]);
        }
    }
    for (int y = image.side - 1; y >= 0; --y) {
        std::vector<uint8_t> row(MaskStride(image.side), 0);
        for (int x = 0; x < image.side; ++x) {
            if ((image.argb[static_cast<std::size_t>(y * image.side + x)] >> 24) == 0) {
                row[static_cast<std::size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<uint8_t> CursorFile(const std::vector<Image>& images) {
    std::vector<uint8_t> out;
    Put16(out, 0);  // reserved
    Put16(out, 2);  // a cursor
    Put16(out, static_cast<uint32_t>(images.size()));
    std::vector<std::vector<uint8_t>> bitmaps;
    for (const Image& image : images) {
        bitmaps.push_back(Bitmap(image));
    }
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const uint8_t side = static_cast<uint8_t>(images[i].side % 256);  // 0 stands for 256
        out.push_back(side);
        out.push_back(side);
        out.push_back(0);  // no palette
        out.push_back(0);
        Put16(out, static_cast<uint32_t>(images[i].HotSpot()));
        Put16(out, static_cast<uint32_t>(images[i].HotSpot()));
        Put32(out, static_cast<uint32_t>(bitmaps[i].size()));
        Put32(out, offset);
        offset += static_cast<uint32_t>(bitmaps[i].size());
    }
    for (const auto& bitmap : bitmaps) {
        out.insert(out.end(), bitmap.begin(), bitmap.end());
    }
    return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: " << argv[0] << " OUTPUT SIDE...\n";
        return 2;
    }
    std::vector<Image> images;
    for (int i = 2; i < argc; ++i) {
        const std::string text = argv[i];
        const bool number = !text.empty() && text.size() <= 3 &&
                            text.find_first_not_of("0123456789") == std::string::npos;
        const int side = number ? std::stoi(text) : 0;
        if (side < kSmallestSide || side > kLargestSide) {
            std::cerr << "a side must lie between " << kSmallestSide << " and " << kLargestSide
                      << ": \"" << text << "\"\n";
            return 2;
        }
        images.push_back(Draw(side));
    }
    if (!WriteFile(argv[1], CursorFile(images))) {
        std::cerr << "cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
