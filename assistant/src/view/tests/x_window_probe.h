#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <string>

// Looks at and clicks into one top-level window of an X display the way a user would: the
// window's picture from the X server, clicks through the XTest extension. X11's headers stay in
// the source file (their macros clash with Qt's and GoogleTest's names).
class XWindowProbe {
public:
    explicit XWindowProbe(const std::string& display);
    ~XWindowProbe();
    XWindowProbe(const XWindowProbe&) = delete;
    XWindowProbe& operator=(const XWindowProbe&) = delete;

    // False when the display cannot be opened or has no XTest extension.
    bool Usable() const;
    // Takes the viewable top-level window of that size; false when there is none.
    bool FindWindow(QSize size);
    // The window's picture (RGB32), or a null image.
    QImage Picture() const;
    // A left click at a point of the window.
    void Click(QPoint point) const;

private:
    struct Impl;
    Impl* impl_;
};
