/*
 * Loads the audio module on demand and makes output streams from it. MakeStream holds the mutex
 * while Load resolves the entry point once, then calls that entry point for each new stream.
 */
#include "tts/audio_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <utility>

#include "vorn/system/environment.h"

namespace libs {
namespace voice {
namespace tts {

std::string AudioModuleBesideProgram() {
    return (std::filesystem::path(Vorn::Environment::GetExecutablePath()).parent_path() /
            kAudioModuleName)
        .string();
}

AudioModule::AudioModule(std::string path) : path_(std::move(path)) {}

// Called with mutex_ held.
bool AudioModule::Load() {
    if (tried_) {
        return make_ != nullptr;
    }
    // Set before the attempt, so a failure counts too: the next call sees make_ still null,
    // returns false, and MakeStream hands out the stored error_ again.
    tried_ = true;
    // RTLD_NOW makes an unresolved function fail here, with a reason to report, and not at its
    // first call.
    if (!library_.Load(path_, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
        error_ = "cannot load the audio module " + path_ + " (" + library_.GetError() + ")";
        return false;
    }
    make_ = reinterpret_cast<MakeAudioStreamFunction>(library_.GetSymbol(kMakeAudioStreamSymbol));
    if (make_ == nullptr) {
        error_ = "the audio module " + path_ + " has no " + kMakeAudioStreamSymbol;
        return false;
    }
    return true;
}

std::unique_ptr<AudioStream> AudioModule::MakeStream(std::string& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Load()) {
        error = error_;
        return nullptr;
    }
    std::unique_ptr<AudioStream> stream(make_());
    if (!stream) {
        error = "the audio module " + path_ + " made no stream";
    }
    return stream;
}

}  // namespace tts
}  // namespace voice
}  // namespace libs
