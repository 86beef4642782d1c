#pragma once

#include <QSize>
#include <optional>
#include <string>

#include "vorn/thread/background_result.h"

// Whether Qt is to show the screens through its X11 platform (the default).
bool UsesX11();

// Makes Xlib safe to use from several threads, as Qt's X11 platform does later on. Called before
// the program's first Xlib call: the OpenGL driver is loaded on a thread of its own while the
// GUI thread makes the first window.
void PrepareXlibForThreads();

// What the program needs to know of the display before Qt starts.
struct DisplayFacts {
    // Whether the screens can be shown. Qt's X11 platform would end the process without a word
    // of ours when its display cannot be reached.
    bool reachable = false;
    // The primary screen's size as the X server's RandR extension tells it (see
    // PrimaryScreenSize). Empty when the server cannot tell; the caller then asks Qt.
    std::optional<QSize> primaryScreen;
};

// Asks the X server named (as in DISPLAY; nullptr for DISPLAY itself) over one connection of its
// own, closed before returning. Much cheaper than a Qt application.
DisplayFacts ProbeX11Display(const char* displayName);

// ProbeX11Display on a thread of its own, started while the framework still starts, for the
// display in DISPLAY when the X11 platform is to be used. With another platform the screens are
// taken to be reachable and Qt is left to find the primary screen.
class DisplayProbe {
public:
    // The thread is waited for on destruction: a program that ends early leaves none behind.
    DisplayProbe();

    // Waits until the server has answered; the same facts at every call.
    DisplayFacts Wait() { return facts_.Take(); }

private:
    Vorn::BackgroundResult<DisplayFacts> facts_;
};
