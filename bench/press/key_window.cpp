/*
 * Opens a focused X window and timestamps the key presses that reach it. After the constructor,
 * the thread in Run is the one that reads X events; it appends times to `presses_` under the mutex
 * and signals AwaitPress. The destructor stops it through a flag and an eventfd.
 */
#include "key_window.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

KeyWindow::KeyWindow(const std::string& name) {
    display_ = XOpenDisplay(name.c_str());
    if (!display_) {
        return;
    }
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, 320, 240, 0, 0, 0);
    XSelectInput(display_, window_, KeyPressMask | StructureNotifyMask);
    XMapRaised(display_, window_);
    // Focus may be set only on a viewable window, otherwise the server answers with an error, so
    // wait until it is mapped.
    for (XEvent event;;) {
        XNextEvent(display_, &event);
        if (event.type == MapNotify) {
            break;
        }
    }
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
    wakeFd_ = eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { Run(); });
}

KeyWindow::~KeyWindow() {
    if (!display_) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    // The poll has no timeout, so the flag alone would not wake the thread.
    const std::uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
    // Joined first, as the thread uses both the descriptor and the display.
    thread_.join();
    close(wakeFd_);
    XCloseDisplay(display_);
}

void KeyWindow::Run() {
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    for (;;) {
        // Emptied before polling: events Xlib has already queued in memory no longer make the
        // socket readable.
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == KeyPress) {
                // Taken before the lock, so that waiting for it does not delay the timestamp.
                const auto now = Clock::now();
                std::lock_guard<std::mutex> lock(mutex_);
                presses_.push_back(now);
                changed_.notify_all();
            }
        }
        poll(fds, 2, -1);
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) {
            return;
        }
    }
}

std::size_t KeyWindow::Presses() {
    std::lock_guard<std::mutex> lock(mutex_);
    return presses_.size();
}

bool KeyWindow::AwaitPress(std::size_t count, std::chrono::milliseconds limit,
                           Clock::time_point& when) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, limit, [&] { return presses_.size() >= count; })) {
        return false;
    }
    // Counting starts at 1 with the window's first press, so count 3 reads index 2. On a timeout
    // `when` is left as it was.
    when = presses_[count - 1];
    return true;
}
