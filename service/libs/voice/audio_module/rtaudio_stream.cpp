// The audio module: AudioStream over RtAudio's PulseAudio interface. Only this module links the
// audio library, so that the service loads it (and the sound libraries under it) when a reply is
// first spoken instead of at every start.
#include <rtaudio/RtAudio.h>

#include "tts/audio_stream.h"

namespace {

using libs::voice::tts::AudioStream;

// The audio library's own errors show up as a stream that is not open or not running.
void IgnoreAudioError(RtAudioError::Type /*type*/, const std::string& /*text*/) {}

class RtAudioStream final : public AudioStream {
public:
    // PulseAudio's interface by name: left to choose, the library takes another interface when
    // the session's server cannot be reached, and this object would keep it for good.
    RtAudioStream() : audio_(RtAudio::LINUX_PULSE) {}

    bool HasOutputDevice() override { return audio_.getDeviceCount() > 0; }

    void Open(unsigned int sampleRate, unsigned int frames, Fill fill, void* user) override {
        fill_ = fill;
        user_ = user;
        RtAudio::StreamParameters output;
        output.deviceId = audio_.getDefaultOutputDevice();
        output.nChannels = 1;
        output.firstChannel = 0;
        audio_.openStream(&output, nullptr, RTAUDIO_SINT16, sampleRate, &frames,
                          &RtAudioStream::OnOutput, this, nullptr, &IgnoreAudioError);
    }

    bool IsOpen() override { return audio_.isStreamOpen(); }
    bool IsRunning() override { return audio_.isStreamRunning(); }
    void Start() override { audio_.startStream(); }
    void Abort() override { audio_.abortStream(); }
    void Close() override { audio_.closeStream(); }

private:
    static int OnOutput(void* output, void* /*input*/, unsigned int frames, double /*streamTime*/,
                        RtAudioStreamStatus /*status*/, void* self) {
        auto* stream = static_cast<RtAudioStream*>(self);
        return stream->fill_(output, frames, stream->user_);
    }

    RtAudio audio_;
    Fill fill_ = nullptr;
    void* user_ = nullptr;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) AudioStream* VellixMakeAudioStreamV1() {
    return new RtAudioStream();
}
