// The volume module: SinkVolume's work over the PulseAudio client library (which also reaches
// PipeWire's pulse server). Only this module links that library.
#include <pulse/pulseaudio.h>

#include <cmath>
#include <functional>

#include "sink_volume_impl.h"

namespace Vorn {
namespace Audio {

namespace {

struct SinkState {
    bool found = false;
    pa_cvolume volume{};
    bool muted = false;
};

void OnServerInfo(pa_context*, const pa_server_info* info, void* name) {
    if (info && info->default_sink_name) {
        *static_cast<std::string*>(name) = info->default_sink_name;
    }
}

void OnSinkInfo(pa_context*, const pa_sink_info* info, int end, void* state) {
    if (end == 0 && info) {
        auto* sink = static_cast<SinkState*>(state);
        sink->found = true;
        sink->volume = info->volume;
        sink->muted = info->mute != 0;
    }
}

void OnSuccess(pa_context*, int success, void* result) {
    *static_cast<bool*>(result) = success != 0;
}

}  // namespace

// One connection with its own main loop, run on the calling thread while a call waits: the
// connection is made, and every server the library tries is tried, on the thread that connects.
class PulseSink final : public SinkVolume::Impl {
public:
    explicit PulseSink(std::chrono::milliseconds timeout) : timeout_(timeout) {}
    ~PulseSink() override {
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_) {
            pa_mainloop_free(loop_);
        }
    }

    bool Connect(const PulseServer& server) {
        loop_ = pa_mainloop_new();
        context_ = loop_ ? pa_context_new(pa_mainloop_get_api(loop_), "vorn-volume") : nullptr;
        if (!context_) {
            return false;
        }
        // The cookie is the one the environment names (SealSoundClient), which the library takes
        // before any other; SinkVolume::Open has checked that it is server.cookieFile.
        if (pa_context_connect(context_, server.address.empty() ? nullptr : server.address.c_str(),
                               PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return false;
        }
        return RunUntil([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; });
    }

    bool FindDefaultSink() {
        std::string name;
        if (!Wait(pa_context_get_server_info(context_, OnServerInfo, &name)) || name.empty()) {
            return false;
        }
        sink_ = name;
        return Read().found;
    }

    SinkState Read() {
        SinkState state;
        if (!Wait(pa_context_get_sink_info_by_name(context_, sink_.c_str(), OnSinkInfo, &state))) {
            state.found = false;
        }
        return state;
    }

    std::optional<double> GetVolume() override {
        const SinkState state = Read();
        if (!state.found) {
            return std::nullopt;
        }
        return static_cast<double>(pa_cvolume_max(&state.volume)) / PA_VOLUME_NORM;
    }

    bool SetVolume(double fraction) override {
        SinkState state = Read();
        if (!state.found) {
            return false;
        }
        const auto level = static_cast<pa_volume_t>(std::lround(fraction * PA_VOLUME_NORM));
        pa_cvolume_set(&state.volume, state.volume.channels, level);
        bool succeeded = false;
        return Confirm(pa_context_set_sink_volume_by_name(context_, sink_.c_str(), &state.volume,
                                                          OnSuccess, &succeeded),
                       succeeded);
    }

    std::optional<bool> GetMute() override {
        const SinkState state = Read();
        if (!state.found) {
            return std::nullopt;
        }
        return state.muted;
    }

    bool SetMute(bool muted) override {
        bool succeeded = false;
        return Confirm(pa_context_set_sink_mute_by_name(context_, sink_.c_str(), muted ? 1 : 0,
                                                        OnSuccess, &succeeded),
                       succeeded);
    }

    std::string Error() const {
        return context_ ? pa_strerror(pa_context_errno(context_)) : "no context";
    }

private:
    bool Confirm(pa_operation* operation, bool& result) { return Wait(operation) && result; }

    // Runs the loop until `done`, the connection fails or the time-out passes.
    bool RunUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + timeout_;
        while (!done()) {
            const pa_context_state_t state = pa_context_get_state(context_);
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                deadline - std::chrono::steady_clock::now());
            if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED || left.count() <= 0 ||
                pa_mainloop_prepare(loop_, static_cast<int>(left.count())) < 0 ||
                pa_mainloop_poll(loop_) < 0 || pa_mainloop_dispatch(loop_) < 0) {
                return false;
            }
        }
        return true;
    }

    bool Wait(pa_operation* operation) {
        if (!operation) {
            return false;
        }
        const bool finished = RunUntil(
            [operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        const bool done = finished && pa_operation_get_state(operation) == PA_OPERATION_DONE;
        if (!finished) {
            pa_operation_cancel(operation);
        }
        pa_operation_unref(operation);
        return done;
    }

    std::chrono::milliseconds timeout_;
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::string sink_;
};

}  // namespace Audio
}  // namespace Vorn

extern "C" __attribute__((visibility("default"))) Vorn::Audio::SinkVolume::Impl* VornOpenSinkV2(
    const Vorn::Audio::PulseServer& server, std::chrono::milliseconds timeout, std::string& error) {
    auto sink = std::make_unique<Vorn::Audio::PulseSink>(timeout);
    if (!sink->Connect(server)) {
        error = "cannot reach the sound server " + server.address + ": " + sink->Error();
        return nullptr;
    }
    if (!sink->FindDefaultSink()) {
        error = "the sound server " + server.address + " has no default output";
        return nullptr;
    }
    return sink.release();
}

// Asks nothing beyond the connection's greeting: the client library keeps the requests it frees for
// its next ones, and a library that loses some of its own requests (the audio library loses three
// at each device probe) would then lose the memory of ours.
extern "C" __attribute__((visibility("default"))) bool VornServerAnswersV2(
    const Vorn::Audio::PulseServer& server, std::chrono::milliseconds timeout, std::string& error) {
    Vorn::Audio::PulseSink sink(timeout);
    if (!sink.Connect(server)) {
        error = "cannot reach the sound server " + server.address + ": " + sink.Error();
        return false;
    }
    return true;
}
