#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vorn/speech_service/fake_speech_service.h"

namespace Vorn::Testing {

// What the fake speech service answers, as the real one does:
// - the end message of an utterance (`messageType` 1, `data.type` 3) with one recognition result
//   (`messageType` 1): the members of `result` (a JSON object text: `asr`, `nlp`, `action`, ...)
//   with `id` set to the utterance's request id and `finish` true unless `result` gives them;
// - a synthesis request (`messageType` 3) with one synthesis result (`messageType` 3) for its id
//   and text, `voice` being `pcm` in Base64, `finish` true.
// Start and audio messages are not answered.
FakeSpeechService::Responder AnswerUtterances(const std::string& result,
                                              const std::vector<std::uint8_t>& pcm);

// Answers the end message of an utterance with `text` as it stands, whatever it holds (a hostile
// speech service); nothing else is answered.
FakeSpeechService::Responder AnswerUtteranceEndsWith(const std::string& text);

// `samples` 16-bit little-endian samples of a 440 Hz tone at 16 kHz: synthesised speech.
std::vector<std::uint8_t> MakePcmTone(int samples);

}  // namespace Vorn::Testing
