#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display_grabs.h"
#include "hot_key_set.h"

struct xcb_connection_t;

namespace Vorn {
namespace Desktop {
namespace Helper {

class DisplaySocketWatch;

// The hot keys on the user's display, served by a thread of the helper's own, "HotKeyDisplay":
// it connects as the user's programs do (xcb with DISPLAY and XAUTHORITY), grabs the chords the
// program set, follows the keyboard's changes and tells the program of each press of one
// (DesktopEvent::HotKeyPressed). A display that cannot be reached or goes away is tried again
// after a pause that grows (ReconnectPause), or sooner once its socket appears; each outage is
// logged once, and each time the hot keys listen again.
class HotKeyGrabber {
public:
    // Starts the thread; throws std::system_error when it cannot start.
    HotKeyGrabber();
    // Stop.
    ~HotKeyGrabber();
    HotKeyGrabber(const HotKeyGrabber&) = delete;
    HotKeyGrabber& operator=(const HotKeyGrabber&) = delete;

    // The chords to grab from now on, in place of those grabbed; grabbed by the thread, without
    // waiting for it.
    void Set(std::vector<HotKeyChord> chords);
    // Ends the thread: its connection is shut down under it, ending every wait for the server
    // but the connection setup's (the helper ends then anyway, ServeRequests).
    void Stop();

private:
    enum class Ending {
        Stopped,
        Unreached,  // never listened: no server, refused, or broke before the chords were grabbed
        Lost,       // listened, then the server went away
    };

    void Run();
    void Attend();
    bool AwaitFirstChords();
    Ending Connect(std::string& why);
    Ending Serve(xcb_connection_t* connection, int screen, std::string& why);
    void HandleEvents(xcb_connection_t* connection, DisplayGrabs& grabs);
    void TellOutage(Ending ending, const std::string& why);
    // Waits `pause`, less when the display's socket appears (never under the first pause); false
    // when the helper stops meanwhile.
    bool WaitBeforeTrying(std::chrono::milliseconds pause, DisplaySocketWatch& watch);
    std::vector<HotKeyChord> Chords(std::uint64_t& version);
    std::uint64_t Version();
    bool Stopping();
    void Wake();
    void TakeWake();

    const std::string display_;  // as DISPLAY names it, for the log
    std::mutex mutex_;
    std::vector<HotKeyChord> chords_;
    std::uint64_t version_ = 0;
    bool stopping_ = false;
    int connectionFd_ = -1;  // the served connection's, for Stop; -1 while none
    int wake_ = -1;          // an eventfd raised by Set and Stop
    // The thread's own:
    ChordTroubles troubles_;
    bool outage_ = false;  // an outage was logged, and nothing listened since
    std::thread thread_;
};

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
