#pragma once

#include <map>
#include <memory>
#include <string>

#include "audio_output.h"
#include "pulse_sink.h"

namespace Vorn {
namespace Audio {

// What the sound helper does for each request of its program (sound_requests.h): the volume
// controls it opened, and the one output stream.
class HelperRequests {
public:
    // Volume controls open at once; a program that opens more has lost track of them.
    static constexpr std::size_t kMostSinks = 16;

    // The answer to `request`: kSoundDone or kSoundFailed, then its text.
    std::string Answer(const std::string& request);

private:
    std::string OpenSink(const std::string& arguments);
    std::string OnSink(char kind, const std::string& arguments);
    std::string Play(const std::string& arguments);

    std::map<unsigned long, std::unique_ptr<PulseSink>> sinks_;
    unsigned long nextSink_ = 1;
    AudioOutput output_;
};

}  // namespace Audio
}  // namespace Vorn
