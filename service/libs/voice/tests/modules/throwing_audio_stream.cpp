// An audio module for tests whose stream finds an output device and then throws at its opening,
// as the audio library does where the sound server refuses a stream before any error callback is
// installed.
#include <stdexcept>

#include "tts/audio_stream.h"

namespace libs {
namespace voice {
namespace tts {
namespace {

class ThrowingAudioStream : public AudioStream {
public:
    bool HasOutputDevice() override { return true; }
    void Open(unsigned int, unsigned int, Fill, void*) override {
        throw std::runtime_error("the sound server refused the stream");
    }
    bool IsOpen() override { return false; }
    bool IsRunning() override { return false; }
    void Start() override {}
    void Abort() override {}
    void Close() override {}
};

}  // namespace

extern "C" __attribute__((visibility("default"))) AudioStream* VellixMakeAudioStreamV1() {
    return new ThrowingAudioStream();
}

}  // namespace tts
}  // namespace voice
}  // namespace libs
