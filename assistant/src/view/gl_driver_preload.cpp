/*
 * Start runs Load on a worker thread, which leaves its X connection in Impl; the destructor joins
 * that thread, then closes the connection.
 */
#include "view/gl_driver_preload.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <pthread.h>

#include <thread>

struct GlDriverPreload::Impl {
    std::thread thread;
    Display* display = nullptr;

    void Load() {
        pthread_setname_np(pthread_self(), "GLDriverLoad");
        display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            return;
        }
        // The screen's frame buffer configurations come from its GLX vendor, which loads the
        // driver to list them.
        int count = 0;
        GLXFBConfig* configs = glXGetFBConfigs(display, DefaultScreen(display), &count);
        if (configs != nullptr) {
            XFree(configs);
        }
    }
};

GlDriverPreload::GlDriverPreload() : impl_(std::make_unique<Impl>()) {}

GlDriverPreload::~GlDriverPreload() {
    // Load writes display without a lock, so the join must come before the read below. A thread
    // that was never started is not joinable.
    if (impl_->thread.joinable()) {
        impl_->thread.join();
    }
    if (impl_->display != nullptr) {
        XCloseDisplay(impl_->display);
    }
}

void GlDriverPreload::Start() {
    if (impl_->thread.joinable()) {
        return;
    }
    // The raw Impl pointer stays valid because the destructor joins before impl_ is released.
    impl_->thread = std::thread([impl = impl_.get()] { impl->Load(); });
}
