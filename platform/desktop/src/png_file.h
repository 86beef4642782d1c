#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vorn {
namespace Desktop {

// 8-bit RGB rows (3 bytes a pixel, rows top to bottom) encoded as PNG; empty when the size does
// not match or the encoder fails.
std::vector<uint8_t> EncodeRgbPng(int width, int height, const std::vector<uint8_t>& rgb);

// Writes 8-bit RGB rows (3 bytes a pixel, rows top to bottom) as a PNG file, through a temporary
// file renamed into place. False (and no file) when it cannot be written.
bool WriteRgbPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

}  // namespace Desktop
}  // namespace Vorn
