// Opens and closes a 16 kHz output stream on the PulseAudio server named by PULSE_SERVER, the way
// the speech player does, with nothing else around it. Under LeakSanitizer the leaks reported at
// exit are those of the audio library's device probes.
#include <rtaudio/RtAudio.h>

#include <cstdio>
#include <cstring>

namespace {

int Silence(void* output, void* /*input*/, unsigned int frames, double /*time*/,
            unsigned int /*status*/, void* /*user*/) {
    std::memset(output, 0, frames * sizeof(short));
    return 0;
}

}  // namespace

int main() {
    RtAudio audio(RtAudio::LINUX_PULSE);
    if (audio.getDeviceCount() == 0) {
        std::fprintf(stderr, "no output device\n");
        return 2;
    }
    RtAudio::StreamParameters output;
    output.deviceId = audio.getDefaultOutputDevice();
    output.nChannels = 1;
    unsigned int frames = 320;
    try {
        audio.openStream(&output, nullptr, RTAUDIO_SINT16, 16000, &frames, &Silence, nullptr);
        audio.startStream();
        audio.abortStream();
        audio.closeStream();
    } catch (const RtAudioError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    std::printf("one stream opened and closed\n");
    return 0;
}
