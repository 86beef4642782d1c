#pragma once

#include <QSize>
#include <optional>

// Whether Qt is to show the screens through its X11 platform (the default).
bool UsesX11();

// Makes Xlib safe to use from several threads, as Qt's X11 platform does later on. Called before
// the program's first Xlib call: the OpenGL driver is loaded on a thread of its own while the
// GUI thread asks the server about its screens.
void PrepareXlibForThreads();

// Whether the screens can be shown: true unless the X11 platform is to be used (the default) and
// its display cannot be reached. Qt's X11 platform would end the process without a word of ours.
bool DisplayReachable();

// The primary screen's size as the X server's RandR extension tells it: the primary output's
// CRTC, else the first output that shows a picture. Empty when another platform than X11 is to be
// used or the server cannot tell; the caller then asks Qt. Much cheaper than a Qt application.
std::optional<QSize> X11PrimaryScreenSize();
