#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>
#include <string>
#include <vector>

// Looks at and clicks into the windows of an X display the way a user would: pictures are cut
// from the screen's own pixels (the root window, so what another window covers is not seen),
// clicks and keys go through the XTest extension. Windows are found anywhere in the tree, so a
// window manager's frames do not hide them. X11's headers stay in the source file (their macros
// clash with Qt's and GoogleTest's names).
class XWindowProbe {
public:
    explicit XWindowProbe(const std::string& display);
    ~XWindowProbe();
    XWindowProbe(const XWindowProbe&) = delete;
    XWindowProbe& operator=(const XWindowProbe&) = delete;

    // False when the display cannot be opened or has no XTest extension.
    bool Usable() const;
    // Takes the last viewable window of that size as "the window"; false when there is none.
    bool FindWindow(QSize size);
    // Where a viewable window of that size (the last one found), or with that title, is on the
    // screen.
    std::optional<QRect> WindowOfSize(QSize size) const;
    std::optional<QRect> WindowTitled(const std::string& title) const;
    // The last viewable window that lies wholly inside the area of the screen.
    std::optional<QRect> WindowInside(QRect area) const;
    // True while a client announces itself as the window manager (_NET_SUPPORTING_WM_CHECK).
    bool WindowManagerRunning() const;
    // True while a client owns the compositing manager's selection of the screen.
    bool CompositingManagerRunning() const;

    // The window's part of the screen (RGB32), or a null image when it is gone.
    QImage Picture() const;
    // The whole screen (RGB32).
    QImage ScreenPicture() const;
    // Where the window's top-left corner is on the screen now.
    QPoint WindowOrigin() const;
    // Whether the window is mapped and shows (its parents, a window manager's frame, too).
    bool WindowViewable() const;
    // The window's WM_STATE as the window manager keeps it: "normal", "iconic", "withdrawn", or
    // empty when it has none.
    std::string WindowManagerState() const;
    // Whether the window manager names the window as the active one (_NET_ACTIVE_WINDOW).
    bool WindowActive() const;
    // Asks the window manager to minimise the window, as a task bar does (WM_CHANGE_STATE).
    void Iconify() const;
    // A left click at a point of the window, or of the screen.
    void Click(QPoint point) const;
    void ClickOnScreen(QPoint point) const;
    // Moves the pointer to a point of the screen.
    void MovePointer(QPoint point) const;
    // A press and release of the key with that keysym name ("Escape").
    void PressKey(const std::string& keysymName) const;
    // Presses the keys in order and releases them in reverse order.
    void PressChord(const std::vector<std::string>& keysymNames) const;
    // Maps a plain window of one colour at that place, as another program's window; it stays
    // until the probe goes.
    void ShowPlainWindow(QRect area, QRgb colour) const;
    // Gives the root window (the desktop behind every window) one colour.
    void PaintDesktop(QRgb colour) const;

private:
    struct Impl;
    Impl* impl_;
};
