#include "vorn/desktop/screen_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "png_file.h"
#include "vorn/application/log_hook.h"
#include "vorn/desktop/x_connection.h"

namespace Vorn {
namespace Desktop {

namespace {

// The 8-bit value of one colour channel of a pixel, from the visual's mask.
uint8_t Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1) == 0) {
        ++shift;
    }
    const unsigned long maximum = mask >> shift;
    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / maximum);
}

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// The screen's pixels; nothing when there is no desktop or the screen cannot be read.
std::optional<RgbImage> ReadScreen() {
    const ThreadDisplay connection = ThreadConnection();
    if (!connection) {
        return std::nullopt;
    }
    Display* display = connection->Get();
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, root, &attributes)) {
        return std::nullopt;
    }
    XErrorTrap trap(display);
    XImage* image =
        XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (trap.Finish() != 0 || !image) {
        VORN_HOOK_LOG("Vorn::Desktop::CaptureScreen", LogFailure) << "the screen cannot be read";
        if (image) {
            XDestroyImage(image);
        }
        return std::nullopt;
    }
    RgbImage result;
    result.width = image->width;
    result.height = image->height;
    result.rgb.reserve(static_cast<std::size_t>(image->width) * image->height * 3);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            result.rgb.push_back(Channel(pixel, image->red_mask));
            result.rgb.push_back(Channel(pixel, image->green_mask));
            result.rgb.push_back(Channel(pixel, image->blue_mask));
        }
    }
    XDestroyImage(image);
    return result;
}

}  // namespace

std::vector<uint8_t> CaptureScreenPng() {
    const auto screen = ReadScreen();
    return screen ? EncodeRgbPng(screen->width, screen->height, screen->rgb)
                  : std::vector<uint8_t>{};
}

bool CaptureScreenToPng(const std::string& path) {
    const auto screen = ReadScreen();
    if (!screen) {
        return false;
    }
    if (!WriteRgbPng(path, screen->width, screen->height, screen->rgb)) {
        VORN_HOOK_LOG("Vorn::Desktop::CaptureScreenToPng", LogFailure)
            << "cannot write \"" << path << "\"";
        return false;
    }
    return true;
}

}  // namespace Desktop
}  // namespace Vorn
