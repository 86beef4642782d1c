#include "x_window_probe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

// Windows come and go while the probe walks them: a request about a window that has just gone
// fails, and must not end the test (Xlib's default handler exits the process).
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

struct XWindowProbe::Impl {
    Display* display = nullptr;
    bool xtest = false;
    Window window = 0;
    QSize size;
};

XWindowProbe::XWindowProbe(const std::string& display) : impl_(new Impl) {
    XSetErrorHandler(IgnoreError);
    impl_->display = XOpenDisplay(display.c_str());
    if (impl_->display != nullptr) {
        int event = 0;
        int error = 0;
        int major = 0;
        int minor = 0;
        impl_->xtest = XTestQueryExtension(impl_->display, &event, &error, &major, &minor);
    }
}

XWindowProbe::~XWindowProbe() {
    if (impl_->display != nullptr) {
        XCloseDisplay(impl_->display);
    }
    delete impl_;
}

bool XWindowProbe::Usable() const {
    return impl_->display != nullptr && impl_->xtest;
}

bool XWindowProbe::FindWindow(QSize size) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    impl_->window = 0;
    if (!XQueryTree(impl_->display, DefaultRootWindow(impl_->display), &root, &parent, &children,
                    &count)) {
        return false;
    }
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(impl_->display, children[i], &attributes) &&
            attributes.map_state == IsViewable && attributes.width == size.width() &&
            attributes.height == size.height()) {
            impl_->window = children[i];
        }
    }
    XFree(children);
    impl_->size = size;
    return impl_->window != 0;
}

QImage XWindowProbe::Picture() const {
    const int width = impl_->size.width();
    const int height = impl_->size.height();
    XImage* image = XGetImage(impl_->display, impl_->window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return QImage();
    }
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A true-colour pixel is 0xRRGGBB; an alpha byte of a 32-bit visual is dropped.
            picture.setPixel(x, y, static_cast<QRgb>(XGetPixel(image, x, y)) | 0xFF000000u);
        }
    }
    XDestroyImage(image);
    return picture;
}

void XWindowProbe::Click(QPoint point) const {
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    XTranslateCoordinates(impl_->display, impl_->window, DefaultRootWindow(impl_->display),
                          point.x(), point.y(), &rootX, &rootY, &child);
    XTestFakeMotionEvent(impl_->display, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(impl_->display, 1, True, CurrentTime);
    XTestFakeButtonEvent(impl_->display, 1, False, CurrentTime);
    XSync(impl_->display, False);
}
