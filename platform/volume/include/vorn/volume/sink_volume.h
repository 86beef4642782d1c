#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "vorn/process/session_user.h"

namespace Vorn {
namespace Audio {

// Where a user's sound server listens (PulseAudio's protocol, which PipeWire's pulse server also
// speaks) and the key that lets another account in.
struct PulseServer {
    std::string address;  // as for PULSE_SERVER: "unix:/run/user/1000/pulse/native"
    // The cookie the client library sends: this program's sealed one (SetSoundClientCookie);
    // SinkVolume::Open connects only when the environment names it. Empty for what the library
    // finds by itself, only for a server of this program's own account.
    std::string cookieFile;
    // Whose server it is: every connection to it is made with this account's ids
    // (Processes::RunWithUserIdentity), so that the kernel checks its path with the account's
    // rights and the server is told the account's ids. None for this program's own server.
    std::optional<Processes::SessionUser> user;
};

// The sound server of the user's session: the first server PULSE_SERVER of the session's
// environment lists (one alone, so that the client library tries no other, from a thread of its
// own), else the socket in the user's runtime folder (XDG_RUNTIME_DIR, else /run/user/<uid>); it is
// the user's, and reached with the user's ids. Its cookie becomes
// this program's sealed one (SetSoundClientCookie): the file PULSE_COOKIE names, else
// ~/.config/pulse/cookie, read with the user's rights and never waited on, so that what this
// program sends to a server the user names is never more than the user could send; zeros when
// the user has none or may not read it. For a program that sealed its sound client
// (SealSoundClient) at its start.
PulseServer PulseServerFor(const Processes::SessionUser& user);

// Runs `connect`, the work that connects to `server`, with the ids of the server's user on the
// calling thread (Processes::RunWithUserIdentity), and as this program for its own server: root
// reaches no socket for the user that the user could not reach, and shows the server the user's
// ids. Threads started in it begin with the same ids. False (logged) when the user's ids cannot be
// taken on; `connect` has not run then.
bool ConnectAsServerUser(const PulseServer& server, const std::function<void()>& connect);

// The volume and mute state of a sound server's default output (sink), as chosen when opened.
// Every call waits for the server's answer, at most the time-out given to Open.
class SinkVolume {
public:
    // Connects (with the ids of the server's user, where it has one) and finds the default output;
    // null (logged) when the server cannot be reached, its user's ids cannot be taken on, or it
    // has no output; and without a connection when the server's cookie is given but the sound
    // client is not sealed with it (SoundClientSealed): the library would take another.
    static std::unique_ptr<SinkVolume> Open(
        const PulseServer& server, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Whether the server takes a connection and completes its greeting within the time-out
    // (logged when not), asking it nothing more; with the same cookie rule as Open. For a caller
    // that must not hand a silent server to a library that waits for it without a bound.
    static bool ServerAnswers(const PulseServer& server, std::chrono::milliseconds timeout);
    ~SinkVolume();

    SinkVolume(const SinkVolume&) = delete;
    SinkVolume& operator=(const SinkVolume&) = delete;

    // The loudest channel as a fraction of the normal (100 %) volume; nothing when it cannot be
    // read.
    std::optional<double> GetVolume();
    // Sets every channel to the fraction of the normal volume (0 to 1).
    bool SetVolume(double fraction);
    std::optional<bool> GetMute();
    bool SetMute(bool muted);

    class Impl;

private:
    explicit SinkVolume(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace Audio
}  // namespace Vorn
