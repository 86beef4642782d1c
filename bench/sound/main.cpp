// A spoken reply's start, the way the voice engine plays each reply after the first: the one
// player is stopped for the next dialogue, the reply's audio is appended and Play is called; the
// figure is the time from that call to the first sample of the reply that the sound server's
// output plays, heard through its monitor (SinkRecorder: the arrival of the recorded piece that
// holds it; pieces of about 10 ms). The first reply opens the sound helper and its stream and is
// reported apart.
//   first reply:    one figure
//   later replies:  n, median, p95, max
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/statistics.h"
#include "libs/common/utils/session.h"
#include "libs/voice/tts/tts_player.h"
#include "vorn/audio_rig/pulse_audio_rig.h"
#include "vorn/audio_rig/sink_recorder.h"
#include "vorn/process/session_user.h"
#include "vorn/speech_service/speech_answers.h"
#include "vorn/volume/sound_helper.h"

namespace {

using Clock = std::chrono::steady_clock;

// A reply of half a second: a tone, as the fake speech service synthesises.
constexpr int kReplySamples = 8000;
// Louder than anything but the reply: the output plays exact silence otherwise.
constexpr int kQuiet = 0;
// Past the latest a reply's first sample may take: a reply that takes longer counts as lost.
constexpr std::chrono::seconds kHeardLimit{5};

double Millis(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Plays one reply as the engine does and returns the time from Play to its first sample heard;
// nothing when it was not heard. The output must be silent before.
std::optional<double> TimeOneReply(libs::voice::tts::TTSPlayer& player,
                                   Vorn::Testing::SinkRecorder& monitor, const std::string& pcm) {
    player.Stop();  // the next dialogue's start
    if (!monitor.FallsSilent(Clock::now(), std::chrono::milliseconds(300), kHeardLimit, kQuiet)) {
        std::fprintf(stderr, "the output did not fall silent before the reply\n");
        return std::nullopt;
    }
    player.Append(pcm.data(), pcm.size());
    const auto asked = Clock::now();
    if (!player.Play()) {
        std::fprintf(stderr, "the reply did not play\n");
        return std::nullopt;
    }
    const auto heard = monitor.FirstSoundAfter(asked, kHeardLimit, kQuiet);
    if (!heard) {
        std::fprintf(stderr, "the reply was not heard within %lld s\n",
                     static_cast<long long>(kHeardLimit.count()));
        return std::nullopt;
    }
    return Millis(*heard - asked);
}

int Run(int replies) {
    Vorn::Testing::PulseAudioRig sound;
    if (!sound.Running()) {
        std::fprintf(stderr, "no private sound server: %s\n", sound.Problem().c_str());
        return 1;
    }
    Vorn::Testing::SinkRecorder monitor(sound);
    if (!monitor.Running()) {
        std::fprintf(stderr, "no recording of the output: %s\n", monitor.Problem().c_str());
        return 1;
    }
    const std::vector<std::string> environment = {"PULSE_SERVER=" + sound.Address()};
    libs::common::utils::SetSessionUserLookup(
        [environment] { return Vorn::Processes::DescribeUser(getuid(), environment); });
    const auto tone = Vorn::Testing::MakePcmTone(kReplySamples);
    const std::string pcm(tone.begin(), tone.end());
    int status = 0;
    {
        libs::voice::tts::TTSPlayer player(1);
        const auto first = TimeOneReply(player, monitor, pcm);
        std::vector<double> later;
        for (int reply = 1; first && reply <= replies; ++reply) {
            const auto taken = TimeOneReply(player, monitor, pcm);
            if (!taken) {
                break;
            }
            later.push_back(*taken);
        }
        if (!first || later.size() != static_cast<std::size_t>(replies)) {
            status = 1;
        } else {
            std::printf("first reply     %.1f ms (opens the helper and its stream)\n", *first);
            std::printf("later replies   n=%zu median=%.1f ms p95=%.1f ms max=%.1f ms\n",
                        later.size(), Bench::Percentile(later, 0.5), Bench::Percentile(later, 0.95),
                        Bench::Percentile(later, 1.0));
        }
        player.Stop();
    }
    Vorn::Audio::SoundHelper::StopShared();
    libs::common::utils::SetSessionUserLookup({});
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    int replies = 20;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--replies") == 0) {
            replies = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    return Run(replies);
}
