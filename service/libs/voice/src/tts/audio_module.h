#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "tts/audio_stream.h"
#include "vorn/system/dynamic_library.h"

namespace libs {
namespace voice {
namespace tts {

// The audio module's file name, in the program's folder.
constexpr const char* kAudioModuleName = "vellix_audio_output.so";

// The audio module beside the running program.
std::string AudioModuleBesideProgram();

// The audio module at one path, loaded on the first MakeStream and kept loaded for the process's
// life: the audio library's threads and the leaks its sound-server client keeps (which the leak
// checker names by the library's frames) must stay mapped to the end.
class AudioModule {
public:
    explicit AudioModule(std::string path);
    AudioModule(const AudioModule&) = delete;
    AudioModule& operator=(const AudioModule&) = delete;

    // A new stream object; null when the module cannot be loaded or refuses, with the reason in
    // `error`. A module that failed to load is not tried again.
    std::unique_ptr<AudioStream> MakeStream(std::string& error);

private:
    bool Load();

    const std::string path_;
    std::mutex mutex_;
    bool tried_ = false;
    Vorn::DynamicLibrary library_;
    MakeAudioStreamFunction make_ = nullptr;
    std::string error_;  // why the load failed
};

}  // namespace tts
}  // namespace voice
}  // namespace libs
