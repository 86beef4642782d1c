#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace Vorn {
namespace Audio {

// One connection to the user's sound server (the one the client library finds by itself, from
// the environment and the user's files, as this program runs as the user), with its own main loop
// run on the calling thread while a call waits, each wait bounded by the time-out.
class PulseSink {
public:
    explicit PulseSink(std::chrono::milliseconds timeout) : timeout_(timeout) {}
    ~PulseSink();
    PulseSink(const PulseSink&) = delete;
    PulseSink& operator=(const PulseSink&) = delete;

    // Connects and completes the greeting; asks nothing more.
    bool Connect();
    bool FindDefaultSink();

    std::optional<double> GetVolume();
    // `fraction` lies within 0 to 1.
    bool SetVolume(double fraction);
    bool SetMute(bool muted);

    // Why the connection failed.
    std::string Error() const;

    // What the default output's last reading found.
    struct State {
        bool found = false;
        pa_cvolume volume{};
    };

private:
    State Read();
    bool Confirm(pa_operation* operation, bool& result) { return Wait(operation) && result; }
    // Runs the loop until `done`, the connection fails or the time-out passes.
    bool RunUntil(const std::function<bool()>& done);
    bool Wait(pa_operation* operation);

    std::chrono::milliseconds timeout_;
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::string sink_;
};

}  // namespace Audio
}  // namespace Vorn
