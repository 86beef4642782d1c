#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Vorn::Testing {

class PulseAudioRig;

// Hears what a PulseAudioRig's null output plays: records its monitor (parec, 16 kHz mono signed
// 16-bit, asking for pieces of 10 ms) from the start until the object goes, each piece with the
// time it came in. For tests that check what reached the sound server, and for benchmarks that
// time when it did. The rig must outlive it.
class SinkRecorder {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr unsigned kSampleRate = 16000;

    explicit SinkRecorder(const PulseAudioRig& rig);
    ~SinkRecorder();
    SinkRecorder(const SinkRecorder&) = delete;
    SinkRecorder& operator=(const SinkRecorder&) = delete;

    // False (with the reason in Problem) when the recorder did not start or record.
    bool Running() const { return problem_.empty(); }
    const std::string& Problem() const { return problem_; }

    // When the first sample louder than `quiet` (in magnitude) that came in after `since` was
    // heard: the time the piece holding it came in (the server renders its output somewhat ahead
    // of the clock, so its place in the piece tells nothing finer). Waits at most `wait` for one;
    // nothing when none came.
    std::optional<Clock::time_point> FirstSoundAfter(Clock::time_point since,
                                                     std::chrono::milliseconds wait, int quiet = 0);
    // Waits at most `wait` until `length` of samples at most `quiet` in magnitude came in, one
    // after the other, after `since`: the output plays nothing (or silence).
    bool FallsSilent(Clock::time_point since, std::chrono::milliseconds length,
                     std::chrono::milliseconds wait, int quiet = 0);

private:
    struct Piece {
        Clock::time_point arrived;
        std::vector<std::int16_t> samples;
    };
    bool Start(const PulseAudioRig& rig);
    void Read();
    // When the piece came in that holds the first sample after `since` that `sought` takes
    // (called once for each sample, in order); waits at most `wait`.
    std::optional<Clock::time_point> FirstSampleAfter(
        Clock::time_point since, std::chrono::milliseconds wait,
        const std::function<bool(std::int16_t)>& sought);

    std::string problem_;
    pid_t pid_ = -1;
    int output_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Piece> pieces_;
    std::size_t kept_ = 0;     // samples in pieces_
    std::size_t dropped_ = 0;  // pieces dropped from the front, the oldest first
    bool ended_ = false;
};

}  // namespace Vorn::Testing
