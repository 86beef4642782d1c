#pragma once

#include <cstdint>
#include <vector>

namespace Vorn {
namespace Desktop {

// A cursor image: premultiplied ARGB pixels, row by row from the top, with the hot spot.
struct CursorImage {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<uint32_t> argb;
};

}  // namespace Desktop
}  // namespace Vorn
