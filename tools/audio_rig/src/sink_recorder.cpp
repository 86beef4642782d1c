/*
 * Records what the rig's null sink plays, through a parec process on the sink's monitor, and tells
 * when sound began or stopped. Start spawns parec with its output on a pipe; a thread in Read
 * turns the bytes into timed pieces, and the queries search these, waiting for more as needed.
 * mutex_ guards the pieces, their counts and ended_, and arrived_ wakes the waiting side. The
 * constructor returns once a first piece is there or problem_ says why not.
 */
#include "vorn/audio_rig/sink_recorder.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "vorn/audio_rig/pulse_audio_rig.h"
#include "vorn/test_support/ending_with_test.h"
#include "vorn/test_support/program_run.h"

extern char** environ;

namespace Vorn::Testing {

namespace {

constexpr const char* kRecorder = "/usr/bin/parec";
// What is kept: the last ten minutes.
constexpr std::size_t kLongestKept = 10 * 60 * SinkRecorder::kSampleRate;
// How long the recorder may take to connect and hand its first piece.
constexpr std::chrono::seconds kStartLimit{10};

// This program's environment without the sound server's variables, with the rig's cookie (its
// server lets other accounts' clients in with it).
std::vector<std::string> RecorderEnvironment(const PulseAudioRig& rig) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // Dropping the caller's PULSE_ variables keeps them from misleading parec and leaves the
        // cookie added below as the only one.
        if (std::strncmp(*entry, "PULSE_", 6) != 0) {
            environment.emplace_back(*entry);
        }
    }
    environment.push_back("PULSE_COOKIE=" + rig.Cookie());
    return environment;
}

}  // namespace

SinkRecorder::SinkRecorder(const PulseAudioRig& rig) {
    if (!rig.Running()) {
        problem_ = "the sound server does not run";
        return;
    }
    if (access(kRecorder, X_OK) != 0) {
        problem_ = "parec is not installed";
        return;
    }
    if (!Start(rig)) {
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // A recorder that ends without a piece also ends the wait, so a parec that fails at once does
    // not cost the full limit.
    if (!arrived_.wait_for(lock, kStartLimit, [this] { return !pieces_.empty() || ended_; }) ||
        pieces_.empty()) {
        problem_ = "the recorder of the sound server's monitor recorded nothing";
    }
}

bool SinkRecorder::Start(const PulseAudioRig& rig) {
    int ends[2] = {-1, -1};
    // Close-on-exec keeps both ends out of other programs; the copy that dup2 puts on the child's
    // stdout stays open.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        problem_ = "no pipe for the recorder";
        return false;
    }
    std::vector<std::string> args = {kRecorder,
                                     "--server=" + rig.Address(),
                                     "--device=vorn_test.monitor",
                                     "--format=s16le",
                                     "--rate=" + std::to_string(kSampleRate),
                                     "--channels=1",
                                     "--latency-msec=10",
                                     "--raw"};
    args = EndingWithTest(args);
    std::vector<std::string> environment = RecorderEnvironment(rig);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int error = posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, CStrings(args).data(),
                                  CStrings(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    // The writing end on this side must go, or Read would never see the pipe's end.
    close(ends[1]);
    // Stored before the error check, so the destructor closes it after a failed spawn too.
    output_ = ends[0];
    if (error != 0) {
        pid_ = -1;
        problem_ = std::string("cannot start parec: ") + std::strerror(error);
        return false;
    }
    reader_ = std::thread(&SinkRecorder::Read, this);
    return true;
}

// The order matters: the recorder's end closes the pipe, that ends the reader, and only then may
// output_ be closed.
SinkRecorder::~SinkRecorder() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (reader_.joinable()) {
        reader_.join();  // it reads to the pipe's end, which came with the recorder's
    }
    if (output_ >= 0) {
        close(output_);
    }
}

void SinkRecorder::Read() {
    pthread_setname_np(pthread_self(), "SinkRecorder");
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t got = read(output_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        // Taken once for each read, so the samples of a piece share one arrival time.
        const auto arrived = Clock::now();
        bytes.insert(bytes.end(), buffer, buffer + got);
        Piece piece{arrived, {}};
        // Two bytes make a sample, low byte first: 00 80 gives -32768. Of 5 bytes, 4 become two
        // samples and the fifth waits in `bytes` for the next read.
        for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
            piece.samples.push_back(static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8)));
        }
        bytes.erase(bytes.begin(),
                    bytes.begin() + static_cast<std::ptrdiff_t>(2 * piece.samples.size()));
        std::lock_guard<std::mutex> lock(mutex_);
        kept_ += piece.samples.size();
        pieces_.push_back(std::move(piece));
        // Whole pieces go, oldest first; dropped_ counts them so that FirstSampleAfter can number
        // pieces from the recording's start.
        while (kept_ > kLongestKept) {
            kept_ -= pieces_.front().samples.size();
            pieces_.pop_front();
            ++dropped_;
        }
        arrived_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    arrived_.notify_all();
}

// Hands the samples of pieces that arrived after `since` to `sought`, in order, and returns the
// arrival time of the piece with the first match. `wait` counts from the call, not from `since`.
// `sought` runs with mutex_ held, so it must not call back into the recorder.
std::optional<SinkRecorder::Clock::time_point> SinkRecorder::FirstSampleAfter(
    Clock::time_point since, std::chrono::milliseconds wait,
    const std::function<bool(std::int16_t)>& sought) {
    const auto deadline = Clock::now() + wait;
    std::unique_lock<std::mutex> lock(mutex_);
    std::size_t next = 0;  // the first piece not yet looked at, counted from the recording's start
    for (;;) {
        // With 3 pieces dropped and 5 kept, the numbers run from 3 to 7 and `next` ends at 8. The
        // wait below releases the mutex, so pieces may be dropped meanwhile; max then skips those
        // that are gone.
        for (next = std::max(next, dropped_); next < dropped_ + pieces_.size(); ++next) {
            const Piece& piece = pieces_[next - dropped_];
            if (piece.arrived <= since) {
                continue;
            }
            for (const std::int16_t sample : piece.samples) {
                if (sought(sample)) {
                    return piece.arrived;
                }
            }
        }
        // The kept pieces have been searched by now, so once the recorder has ended nothing more
        // can match.
        if (ended_ || arrived_.wait_until(lock, deadline) == std::cv_status::timeout) {
            return std::nullopt;
        }
    }
}

std::optional<SinkRecorder::Clock::time_point> SinkRecorder::FirstSoundAfter(
    Clock::time_point since, std::chrono::milliseconds wait, int quiet) {
    return FirstSampleAfter(since, wait, [quiet](std::int16_t sample) {
        // A sample equal to `quiet` still counts as silence.
        return std::abs(static_cast<int>(sample)) > quiet;
    });
}

bool SinkRecorder::FallsSilent(Clock::time_point since, std::chrono::milliseconds length,
                               std::chrono::milliseconds wait, int quiet) {
    // At 48000 samples a second, for example, 100 ms would need 4800 samples in a row.
    const auto needed = static_cast<std::size_t>(length.count()) * kSampleRate / 1000;
    // Kept outside the lambda so that a silent stretch can run across pieces; a louder sample sets
    // it back to 0. This relies on FirstSampleAfter handing over the samples in order.
    std::size_t run = 0;
    return FirstSampleAfter(since, wait,
                            [&run, needed, quiet](std::int16_t sample) {
                                run = std::abs(static_cast<int>(sample)) > quiet ? 0 : run + 1;
                                return run >= needed;
                            })
        .has_value();
}

}  // namespace Vorn::Testing
