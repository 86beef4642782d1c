#pragma once

#include <string>

namespace Vorn {
namespace Desktop {

// Writes the whole screen as a PNG file (8-bit RGB). The file appears complete or not at all: it is
// written beside its place and renamed into it. False when there is no desktop or the file cannot
// be written.
bool CaptureScreenToPng(const std::string& path);

}  // namespace Desktop
}  // namespace Vorn
