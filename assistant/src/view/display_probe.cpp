#include "view/display_probe.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ResourcesFree {
    void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
};
struct OutputFree {
    void operator()(XRROutputInfo* output) const { XRRFreeOutputInfo(output); }
};
struct CrtcFree {
    void operator()(XRRCrtcInfo* crtc) const { XRRFreeCrtcInfo(crtc); }
};

std::optional<QSize> CrtcSize(Display* display, XRRScreenResources* resources, RROutput output) {
    std::unique_ptr<XRROutputInfo, OutputFree> info(XRRGetOutputInfo(display, resources, output));
    if (!info || info->crtc == 0) {
        return std::nullopt;
    }
    std::unique_ptr<XRRCrtcInfo, CrtcFree> crtc(XRRGetCrtcInfo(display, resources, info->crtc));
    if (!crtc || crtc->width == 0 || crtc->height == 0) {
        return std::nullopt;
    }
    return QSize(static_cast<int>(crtc->width), static_cast<int>(crtc->height));
}

}  // namespace

bool UsesX11() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return platform == nullptr || *platform == '\0' || std::string(platform).rfind("xcb", 0) == 0;
}

void PrepareXlibForThreads() {
    if (UsesX11()) {
        XInitThreads();
    }
}

bool DisplayReachable() {
    if (!UsesX11()) {
        return true;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    XCloseDisplay(display);
    return true;
}

std::optional<QSize> X11PrimaryScreenSize() {
    if (!UsesX11()) {
        return std::nullopt;
    }
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    int eventBase = 0;
    int errorBase = 0;
    if (!display || !XRRQueryExtension(display.get(), &eventBase, &errorBase)) {
        return std::nullopt;
    }
    const Window root = DefaultRootWindow(display.get());
    std::unique_ptr<XRRScreenResources, ResourcesFree> resources(
        XRRGetScreenResourcesCurrent(display.get(), root));
    if (!resources) {
        return std::nullopt;
    }
    if (const RROutput primary = XRRGetOutputPrimary(display.get(), root); primary != 0) {
        if (auto size = CrtcSize(display.get(), resources.get(), primary)) {
            return size;
        }
    }
    for (int index = 0; index < resources->noutput; ++index) {
        if (auto size = CrtcSize(display.get(), resources.get(), resources->outputs[index])) {
            return size;
        }
    }
    return std::nullopt;
}
