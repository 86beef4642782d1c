#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace Vorn::Testing {

// A private sound server for one test: pulseaudio with one null output ("vorn_test", the default)
// and its socket in a folder of its own, started with nothing of the system's configuration and
// stopped (and its folder removed) when the object goes.
class PulseAudioRig {
public:
    PulseAudioRig();
    // A server of an account's own, as the one of its session: it runs as the account, its folder
    // is the account's and only the account's clients (or those with its cookie) are let in.
    PulseAudioRig(uid_t uid, gid_t gid);
    ~PulseAudioRig();
    PulseAudioRig(const PulseAudioRig&) = delete;
    PulseAudioRig& operator=(const PulseAudioRig&) = delete;

    // False (with the reason in Problem) when pulseaudio is missing or did not come up.
    bool Running() const { return pid_ > 0; }
    const std::string& Problem() const { return problem_; }
    // "unix:<socket>", as for PULSE_SERVER.
    const std::string& Address() const { return address_; }
    // The file of the cookie the server lets other accounts' clients in with.
    std::string Cookie() const { return folder_ + "/config/pulse/cookie"; }
    // The server's process id (-1 when it does not run), for a test that stops or resumes it.
    pid_t Pid() const { return pid_; }
    // Ends the server now, as when the user's session ends.
    void Stop();
    // Ends the server and starts a new one at the same address, as a new login of the same user
    // does; false (with the reason in Problem) when the new one did not come up.
    bool Restart();
    // How many playback streams the server has open; -1 when it cannot be asked.
    int PlaybackStreams() const;
    // The server's numbers of the playback streams it has open, each given to one stream opened
    // since the server started; nothing when it cannot be asked.
    std::optional<std::vector<unsigned>> PlaybackStreamIds() const;
    // Whether the null output is muted, as the server tells; nothing when it cannot be asked.
    std::optional<bool> OutputMuted() const;
    // The null output's volume in whole percent of the normal one (its first channel's); nothing
    // when it cannot be asked.
    std::optional<int> OutputVolume() const;
    // Sets the null output's volume, as the user's own mixer would; false when it cannot.
    bool SetOutputVolume(int percent) const;

private:
    bool Launch();
    // Starts pulseaudio serving `socket`, its output in `log`; the process id, or -1.
    pid_t Spawn(const std::string& socket, const std::string& log) const;
    // What pactl says to `arguments` about this server; nothing when it fails.
    std::optional<std::string> Pactl(const std::string& arguments) const;

    std::optional<uid_t> uid_;
    gid_t gid_ = 0;
    std::string folder_;
    std::string address_;
    std::string problem_;
    pid_t pid_ = -1;
};

}  // namespace Vorn::Testing
