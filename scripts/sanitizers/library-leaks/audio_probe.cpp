// Plays silence on the PulseAudio server named by PULSE_SERVER the way the speech player does,
// with nothing else around it: a 16 kHz output stream opened, started, aborted and closed twice on
// one audio object, then one more open after the server address was pointed at nothing. Under
// LeakSanitizer (with full stacks) the leaks reported at exit are the audio library's: the
// requests of its device probes, some reported where libpulse first allocated their memory for the
// first stream (its abort and its timing updates), and the stream handle of the failed open.
#include <rtaudio/RtAudio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

int Silence(void* output, void* /*input*/, unsigned int frames, double /*time*/,
            unsigned int /*status*/, void* /*user*/) {
    std::memset(output, 0, frames * sizeof(short));
    return 0;
}

void Open(RtAudio& audio) {
    RtAudio::StreamParameters output;
    output.deviceId = audio.getDefaultOutputDevice();
    output.nChannels = 1;
    unsigned int frames = 1600;
    audio.openStream(&output, nullptr, RTAUDIO_SINT16, 16000, &frames, &Silence, nullptr);
}

}  // namespace

int main() {
    RtAudio audio(RtAudio::LINUX_PULSE);
    if (audio.getDeviceCount() == 0) {
        std::fprintf(stderr, "no output device\n");
        return 2;
    }
    try {
        for (int round = 0; round < 2; ++round) {
            Open(audio);
            audio.startStream();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            audio.abortStream();
            audio.closeStream();
        }
    } catch (const RtAudioError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    std::printf("two streams played and closed\n");
    setenv("PULSE_SERVER", "unix:/nonexistent/pulse/native", 1);
    try {
        Open(audio);
        std::printf("the last open did not fail\n");
    } catch (const RtAudioError& error) {
        std::printf("the last open failed: %s\n", error.what());
    }
    return 0;
}
