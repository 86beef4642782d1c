#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "vorn/process/session_user.h"

namespace Vorn {
namespace Audio {

class SoundHelper;

// The volume and mute state of the default output (sink) of a user's sound server, as chosen
// when opened. The work is done by the user's sound helper (SoundHelper), which runs as the user
// and finds the user's server and cookie as the user's own programs do; this program loads no
// sound library. Every call waits for the helper's answer, at most about three times the time-out
// given to Open (each step of the helper's work has that bound), and fails when the helper that
// opened it has gone since (the desktop's user changed).
class SinkVolume {
public:
    // Connects through the process's helper (SoundHelper::Shared) and finds the default output;
    // null (logged) when the user's server cannot be reached, has no output, or the helper does
    // not answer.
    static std::unique_ptr<SinkVolume> Open(
        const Processes::SessionUser& user,
        std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The same through `helper`, which must outlive the object.
    static std::unique_ptr<SinkVolume> Open(SoundHelper& helper, const Processes::SessionUser& user,
                                            std::chrono::milliseconds timeout);
    ~SinkVolume();

    SinkVolume(const SinkVolume&) = delete;
    SinkVolume& operator=(const SinkVolume&) = delete;

    // The loudest channel as a fraction of the normal (100 %) volume; nothing when it cannot be
    // read.
    std::optional<double> GetVolume();
    // Sets every channel to the fraction of the normal volume (0 to 1).
    bool SetVolume(double fraction);
    bool SetMute(bool muted);

private:
    SinkVolume(SoundHelper& helper, Processes::SessionUser user, std::string sink,
               std::uint64_t helperId, std::chrono::milliseconds timeout);
    // The sink's request to its helper; the answer's text when it was done.
    std::optional<std::string> Ask(char kind, const std::string& arguments = {});

    SoundHelper& helper_;
    const Processes::SessionUser user_;
    const std::string sink_;  // its number in the helper
    const std::uint64_t helperId_;
    const std::chrono::milliseconds timeout_;
};

}  // namespace Audio
}  // namespace Vorn
