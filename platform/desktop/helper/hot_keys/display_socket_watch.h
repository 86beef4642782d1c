#pragma once

#include <string>

namespace Vorn {
namespace Desktop {
namespace Helper {

// Tells when the local socket of a display appears (its server started, again), so that a wait
// for the display can end early: inotify on the folder of the X servers' sockets. Made before a
// look at the display, so that a socket made after the look is seen. Nothing is watched for a
// display on another machine, or where the folder cannot be watched: the wait then runs its
// course.
class DisplaySocketWatch {
public:
    static constexpr const char* kSocketFolder = "/tmp/.X11-unix";

    explicit DisplaySocketWatch(const std::string& display,
                                const std::string& socketFolder = kSocketFolder);
    ~DisplaySocketWatch();
    DisplaySocketWatch(const DisplaySocketWatch&) = delete;
    DisplaySocketWatch& operator=(const DisplaySocketWatch&) = delete;

    // Readable when something changed in the folder; -1 when nothing is watched.
    int Descriptor() const { return fd_; }
    // Reads what is pending, without waiting: true when the display's socket was made.
    bool TakeAppeared();

private:
    std::string socketName_;  // "X0"
    int fd_ = -1;
};

// The socket name ("X<number>") a display such as ":0" or "unix:0.1" is reached through in the
// socket folder; empty for a display on another machine or a name that is no display.
std::string LocalSocketOf(const std::string& display);

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
