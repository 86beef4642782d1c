#pragma once

#include <string>

namespace Vorn {
namespace Desktop {
namespace Helper {

// The whole screen of the calling thread's display as a PNG image (8-bit RGB); empty, with why in
// `problem`, when there is no display or the screen cannot be read.
std::string CaptureScreenPng(std::string& problem);

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
