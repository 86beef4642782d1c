#pragma once

#include <string>
#include <vector>

namespace Vorn {
namespace Desktop {
namespace Helper {

// 8-bit RGB rows (3 bytes a pixel, rows top to bottom) encoded as PNG; empty when the size does
// not match or the encoder fails.
std::string EncodeRgbPng(int width, int height, const std::vector<unsigned char>& rgb);

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
