#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vorn/audio_rig/first_packet_listener.h"
#include "vorn/process/session_user.h"
#include "vorn/test_support/temp_folder.h"

namespace Vorn::Testing {

// Where a session keeps the cookie that the clients of its sound server send.
enum class CookiePlace {
    NamedBySession,  // the file PULSE_COOKIE names
    InHome,          // ~/.config/pulse/cookie
};

// What a session may leave at that place for a program that connects for it as root.
enum class CookieBait {
    RootOnly,        // 256 bytes only root may read: must never be read for the session
    ShortRootOwned,  // a file of root's shorter than a cookie: must never be filled anew
    DanglingLink,    // a link to a file that does not exist: must never be made
    Fifo,            // must never be waited on
    None,            // no cookie anywhere: nothing may be made in the home folder
};

struct CookieTrapCase {
    CookiePlace place;
    CookieBait bait;
    std::string Name() const;
};

// Every bait at every place, and a session without any cookie.
std::vector<CookieTrapCase> CookieTrapCases();

// One case laid out: a home folder of its own that any account may look into, the bait, and a
// socket that plays the session's sound server (FirstPacketListener).
class CookieTrap {
public:
    explicit CookieTrap(const CookieTrapCase& trapCase);
    ~CookieTrap();

    const std::string& Home() const { return home_.Root(); }
    // The session's environment: HOME, PULSE_SERVER (the socket) and, where the case names one,
    // PULSE_COOKIE.
    std::vector<std::string> SessionEnvironment() const;
    // Makes this process's environment the session's, as the run script starts the service: the
    // variables above, and none of the sound client's others. For a death test's own process.
    void EnterSession() const;
    // The FIFOs a connection must not wait on.
    std::vector<std::string> Fifos() const;

    // What went wrong once a client has connected (waits for the listener to hang up): root's
    // cookie sent, nothing sent at all, or the home folder changed. Empty when nothing did.
    std::string Faults();

private:
    std::string BaitPath() const;
    std::map<std::string, std::string> HomeContents() const;

    CookieTrapCase case_;
    TempFolder home_{"vorn-cookie-home"};
    TempFolder sockets_{"vorn-cookie-server"};
    std::unique_ptr<FirstPacketListener> server_;
    std::map<std::string, std::string> before_;
};

// For a death test's own process: lays the case out, makes the process's environment the
// session's (CookieTrap::EnterSession), runs `connect` (what the program does for the session's
// sound server), and ends the process: with 0 when nothing went wrong, else with what did on
// standard error (2 when a FIFO held `connect` up).
[[noreturn]] void SpringCookieTrap(const CookieTrapCase& trapCase,
                                   const std::function<void(const CookieTrap&)>& connect);

// The test of a program that acts for a session as the service does, as root, in the session's
// environment: SpringCookieTrap for every case, each in a death test of its own (in gtest's
// "threadsafe" style), where `connect` is given the session's user: the account nobody, with the
// trap's home and environment. Skipped where this program is not root.
void ExpectEveryCookieTrapHolds(const std::function<void(const Processes::SessionUser&)>& connect);

}  // namespace Vorn::Testing
