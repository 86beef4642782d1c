#pragma once

namespace libs {
namespace voice {
namespace tts {

// One 16-bit mono output stream of the audio library, on the session's sound server. The audio
// library and the sound server's client libraries it pulls in live in a module of their own
// (audio_module/), loaded when a reply is first spoken, so that the service does not load them
// at every start. Calls other than the constructor may throw std::exception (the library throws
// where it has no error callback yet).
class AudioStream {
public:
    // Fills `frames` samples at `output` for the stream; 0 goes on, anything else gives the
    // stream up. Called on the library's own thread.
    using Fill = int (*)(void* output, unsigned int frames, void* user);

    virtual ~AudioStream() = default;

    // Whether the sound server offers an output device at all.
    virtual bool HasOutputDevice() = 0;
    // Opens a stream on the default output device; `frames` is the buffer size asked for.
    virtual void Open(unsigned int sampleRate, unsigned int frames, Fill fill, void* user) = 0;
    virtual bool IsOpen() = 0;
    virtual bool IsRunning() = 0;
    virtual void Start() = 0;
    // Stops at once, dropping what the server still holds; the stream stays open.
    virtual void Abort() = 0;
    virtual void Close() = 0;
};

// The audio module's file name, in the program's folder.
constexpr const char* kAudioModuleName = "vellix_audio_output.so";

// The module's one entry point: a new stream object, made with the operator new of the module
// and deleted through the virtual destructor. Its name carries the interface's version, so that a
// module of another version is refused as one without the entry point.
using MakeAudioStreamFunction = AudioStream* (*)();
constexpr const char* kMakeAudioStreamSymbol = "VellixMakeAudioStreamV1";

}  // namespace tts
}  // namespace voice
}  // namespace libs
