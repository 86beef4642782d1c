// SinkVolume's work, done in the sound helper over the PulseAudio client library (which also
// reaches PipeWire's pulse server).
#include "pulse_sink.h"

#include <cmath>

namespace Vorn {
namespace Audio {

namespace {

// The name is copied because the library's `info` is valid only during the callback. Without a
// default sink the string stays empty, which FindDefaultSink checks.
void OnServerInfo(pa_context*, const pa_server_info* info, void* name) {
    if (info && info->default_sink_name) {
        *static_cast<std::string*>(name) = info->default_sink_name;
    }
}

// Called once with the sink, then again with a nonzero `end` and no data; that last call must
// leave the state alone.
void OnSinkInfo(pa_context*, const pa_sink_info* info, int end, void* state) {
    if (end == 0 && info) {
        auto* sink = static_cast<PulseSink::State*>(state);
        sink->found = true;
        sink->volume = info->volume;
    }
}

void OnSuccess(pa_context*, int success, void* result) {
    *static_cast<bool*>(result) = success != 0;
}

}  // namespace

// The context goes first, since it works through the loop's API. Either may be null after a
// Connect that failed early.
PulseSink::~PulseSink() {
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_) {
        pa_mainloop_free(loop_);
    }
}

bool PulseSink::Connect() {
    loop_ = pa_mainloop_new();
    context_ = loop_ ? pa_context_new(pa_mainloop_get_api(loop_), "vorn-volume") : nullptr;
    if (!context_) {
        return false;
    }
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return false;
    }
    // The connect call above only begins the connection; the greeting is completed by running the
    // loop.
    return RunUntil([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; });
}

bool PulseSink::FindDefaultSink() {
    std::string name;
    if (!Wait(pa_context_get_server_info(context_, OnServerInfo, &name)) || name.empty()) {
        return false;
    }
    // The name is kept, so later calls stay with this sink even if the user's default changes.
    sink_ = name;
    return Read().found;
}

PulseSink::State PulseSink::Read() {
    State state;
    if (!Wait(pa_context_get_sink_info_by_name(context_, sink_.c_str(), OnSinkInfo, &state))) {
        // A reading counts only if its operation completed, even when the callback had already
        // filled the state.
        state.found = false;
    }
    return state;
}

std::optional<double> PulseSink::GetVolume() {
    const State state = Read();
    if (!state.found) {
        return std::nullopt;
    }
    // PA_VOLUME_NORM is 100 %, so half of it gives 0.5; an amplified sink gives more than 1.
    return static_cast<double>(pa_cvolume_max(&state.volume)) / PA_VOLUME_NORM;
}

bool PulseSink::SetVolume(double fraction) {
    // Read first for the channel count, which the new volume must match; every channel then gets
    // the same level.
    State state = Read();
    if (!state.found) {
        return false;
    }
    const auto level = static_cast<pa_volume_t>(std::lround(fraction * PA_VOLUME_NORM));
    pa_cvolume_set(&state.volume, state.volume.channels, level);
    bool succeeded = false;
    // `succeeded` goes by reference because the callback sets it while Confirm waits: a completed
    // operation may still report a refusal.
    return Confirm(pa_context_set_sink_volume_by_name(context_, sink_.c_str(), &state.volume,
                                                      OnSuccess, &succeeded),
                   succeeded);
}

bool PulseSink::SetMute(bool muted) {
    bool succeeded = false;
    return Confirm(pa_context_set_sink_mute_by_name(context_, sink_.c_str(), muted ? 1 : 0,
                                                    OnSuccess, &succeeded),
                   succeeded);
}

std::string PulseSink::Error() const {
    return context_ ? pa_strerror(pa_context_errno(context_)) : "no context";
}

bool PulseSink::RunUntil(const std::function<bool()>& done) {
    // One deadline covers the whole wait, however many events arrive; each pass gives the poll
    // only what is left, in microseconds.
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

// Takes over the operation's reference and releases it. Null means that the request could not be
// made.
bool PulseSink::Wait(pa_operation* operation) {
    if (!operation) {
        return false;
    }
    const bool finished =
        RunUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    // An operation also leaves the running state when it is cancelled, so its end alone is no
    // success.
    const bool done = finished && pa_operation_get_state(operation) == PA_OPERATION_DONE;
    if (!finished) {
        // The callbacks write to the caller's local variables; cancelling keeps a late answer from
        // reaching them after the caller returned.
        pa_operation_cancel(operation);
    }
    pa_operation_unref(operation);
    return done;
}

}  // namespace Audio
}  // namespace Vorn
