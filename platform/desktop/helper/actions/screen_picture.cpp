/*
 * Reads the root window of the calling thread's display and returns it as PNG. The pixels go from
 * the XImage through RgbOf, which uses Channel to bring each colour to 8 bits, and on to
 * EncodeRgbPng. An ErrorTrap gathers the X errors of the reading, so that they become a reason in
 * the answer.
 */
#include "screen_picture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

#include "display_connection.h"
#include "png_encoder.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

namespace {

// The 8-bit value of one colour channel of a pixel, from the visual's mask.
unsigned char Channel(unsigned long pixel, unsigned long mask) {
    // Without a set bit the loop below would find no end and the division no maximum.
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1) == 0) {
        ++shift;
    }
    const unsigned long maximum = mask >> shift;
    // Scales the channel's own range to 0..255: with mask 0x07E0 the shift is 5 and the maximum
    // 63, so pixel 0x0400 gives 32 * 255 / 63 = 129.
    return static_cast<unsigned char>(((pixel & mask) >> shift) * 255 / maximum);
}

std::vector<unsigned char> RgbOf(XImage* image) {
    std::vector<unsigned char> rgb;
    rgb.reserve(static_cast<std::size_t>(image->width) * image->height * 3);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            rgb.push_back(Channel(pixel, image->red_mask));
            rgb.push_back(Channel(pixel, image->green_mask));
            rgb.push_back(Channel(pixel, image->blue_mask));
        }
    }
    return rgb;
}

}  // namespace

std::string CaptureScreenPng(std::string& problem) {
    XConnection* connection = ThreadConnection();
    if (connection == nullptr) {
        problem = "the display cannot be opened";
        return {};
    }
    Display* display = connection->Get();
    const Window root = DefaultRootWindow(display);
    ErrorTrap trap(display);
    XWindowAttributes attributes{};
    XImage* image = nullptr;
    if (XGetWindowAttributes(display, root, &attributes)) {
        // The size comes from an earlier request; if the screen has shrunk since, the server
        // refuses this one and the trap holds the error.
        image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                          static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    }
    // An error counts even when an image came back, and that image has to be freed here too.
    if (trap.Finish() != 0 || !image) {
        if (image) {
            XDestroyImage(image);
        }
        problem = "the screen cannot be read";
        return {};
    }
    // Copied out because the image is freed before the encoding.
    const int width = image->width;
    const int height = image->height;
    const std::vector<unsigned char> rgb = RgbOf(image);
    XDestroyImage(image);
    std::string png = EncodeRgbPng(width, height, rgb);
    if (png.empty()) {
        problem = "the screen cannot be encoded as PNG";
    }
    return png;
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
