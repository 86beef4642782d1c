#pragma once

#include <memory>

// Loads the X server's OpenGL driver on a thread of its own while the program starts.
//
// Loading Mesa's driver maps and relocates LLVM, which takes a few hundred milliseconds. Qt would
// do it on the GUI thread while the first window waits; this thread does it meanwhile, by asking
// GLX for the screen's configurations on a display connection of its own. The connection (and with
// it the driver's reference) is held until the object goes, so that Qt finds the driver loaded.
class GlDriverPreload {
public:
    GlDriverPreload();
    ~GlDriverPreload();
    GlDriverPreload(const GlDriverPreload&) = delete;
    GlDriverPreload& operator=(const GlDriverPreload&) = delete;

    // Starts the thread; does nothing for a second call.
    void Start();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
