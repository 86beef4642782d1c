#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vorn {
namespace Desktop {

// The whole screen as a PNG image (8-bit RGB), in memory. Empty when there is no desktop or the
// screen cannot be read.
std::vector<uint8_t> CaptureScreenPng();

// Writes the whole screen as a PNG file (8-bit RGB). The file appears complete or not at all: it is
// written beside its place and renamed into it. False when there is no desktop or the file cannot
// be written.
bool CaptureScreenToPng(const std::string& path);

}  // namespace Desktop
}  // namespace Vorn
