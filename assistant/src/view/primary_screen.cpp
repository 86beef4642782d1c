#include "view/primary_screen.h"

#include <algorithm>

namespace {

// The size of the picture an output shows; empty when it has no CRTC or the CRTC shows nothing.
std::optional<QSize> PictureSizeOf(const RandrScreens& screens, std::uint32_t output) {
    for (const RandrCrtc& crtc : screens.crtcs) {
        const bool drivesOutput =
            std::find(crtc.outputs.begin(), crtc.outputs.end(), output) != crtc.outputs.end();
        if (drivesOutput) {
            if (crtc.width == 0 || crtc.height == 0) {
                return std::nullopt;
            }
            return QSize(crtc.width, crtc.height);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<QSize> PrimaryScreenSize(const RandrScreens& screens) {
    if (screens.primaryOutput != 0) {
        if (auto size = PictureSizeOf(screens, screens.primaryOutput)) {
            return size;
        }
    }
    for (const std::uint32_t output : screens.outputs) {
        if (auto size = PictureSizeOf(screens, output)) {
            return size;
        }
    }
    return std::nullopt;
}
