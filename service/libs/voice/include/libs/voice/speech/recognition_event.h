#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace libs {
namespace voice {
namespace speech {

// What the speech engine reports, on its worker thread. `id` is the utterance's request id as
// decimal text ("-1" when none is known yet, "0" before one is fetched).
class RecognitionEvent {
public:
    virtual void OnRecognizeError(const std::string& id, const std::string& message) = 0;
    virtual void OnRecognizeStart(const std::string& id) = 0;
    virtual void OnRecognizeProcess(const std::string& id) = 0;
    virtual void OnRecognizeEnd(const std::string& id) = 0;
    // The mSBC bytes of an audio packet, before decoding.
    virtual void OnVoiceData(const std::string& id, const std::uint8_t* data,
                             std::size_t length) = 0;
    // The 16 kHz PCM decoded from it.
    virtual void OnDecodedData(const std::string& id, const std::uint8_t* data,
                               std::size_t length) = 0;
    virtual ~RecognitionEvent();
};

}  // namespace speech
}  // namespace voice
}  // namespace libs
