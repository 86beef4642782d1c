#pragma once

#include <cstdint>

namespace libs {
namespace voice {

// What the voice engine reports to its owner, always with a UTF-8 text.
enum State : std::int32_t {
    EngineConnected = 0,     // the message-queue link is up
    EngineDisconnected = 1,  // the message-queue link is down
    CaptureStart = 2,        // the first packet of an utterance was taken
    CaptureEnd = 3,          // the utterance ended; the text is its request id
    CaptureError = 4,        // a recognition step failed
    AsrResult = 5,           // the recognised text
    NlpResult = 6,           // the reply
    SpeechError = 7,         // a recognition or synthesis result is unusable
};

}  // namespace voice
}  // namespace libs
