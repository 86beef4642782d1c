/*
 * Builds responders that turn a speech message into a reply, or into nothing when it is not one
 * they answer, and makes PCM test tones. Both responders pass the message through ReadRequest
 * first, so later lookups can count on an object with an object under data. One answers utterance
 * ends and synthesis requests with JSON built around the request's id; the other sends a fixed
 * text, unparsed, for utterance ends alone.
 */
#include "vorn/speech_service/speech_answers.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "vorn/string/base64_encrypt.h"

namespace Vorn::Testing {

namespace {

using nlohmann::json;

constexpr int kRecognition = 1;
constexpr int kSynthesis = 3;
// Equal to kSynthesis but compared with data.type, not messageType: messageType 1 with data.type 3
// is an utterance end.
constexpr int kUtteranceEnd = 3;

bool IsUtteranceEnd(const json& request) {
    return request.value("messageType", 0) == kRecognition &&
           request["data"].value("type", 0) == kUtteranceEnd;
}

// The message as JSON when it is an object with an object `data`; null otherwise.
json ReadRequest(const SpeechMessage& message) {
    // With exceptions turned off, malformed text gives a discarded value, which the is_object
    // check rejects.
    json request = json::parse(message.text, nullptr, false);
    if (!request.is_object() || !request.contains("data") || !request["data"].is_object()) {
        return nullptr;
    }
    return request;
}

std::optional<std::string> Answer(const SpeechMessage& message, const json& result,
                                  const std::string& voice) {
    const json request = ReadRequest(message);
    if (request.is_null()) {
        return std::nullopt;
    }
    const json& data = request["data"];
    const int type = request.value("messageType", 0);
    if (IsUtteranceEnd(request)) {
        json answer = result;
        // emplace leaves an existing key alone, so an id or finish already in result wins over
        // these.
        answer.emplace("id", data.value("id", 0));
        answer.emplace("finish", true);
        return json{{"messageType", kRecognition}, {"data", answer}}.dump();
    }
    if (type == kSynthesis) {
        const json answer{{"id", data.value("id", 0)},
                          {"text", data.value("text", "")},
                          {"voice", voice},
                          {"finish", true}};
        return json{{"messageType", kSynthesis}, {"data", answer}}.dump();
    }
    return std::nullopt;
}

}  // namespace

FakeSpeechService::Responder AnswerUtterances(const std::string& result,
                                              const std::vector<std::uint8_t>& pcm) {
    // Parsed once, up front, so a malformed result throws when the responder is made, not when a
    // message arrives.
    const json members = json::parse(result);
    const std::string voice =
        Vorn::Base64Encrypt(pcm.data(), static_cast<int>(pcm.size())).GetString();
    return
        [members, voice](const SpeechMessage& message) { return Answer(message, members, voice); };
}

FakeSpeechService::Responder AnswerUtteranceEndsWith(const std::string& text) {
    return [text](const SpeechMessage& message) -> std::optional<std::string> {
        const json request = ReadRequest(message);
        if (request.is_null() || !IsUtteranceEnd(request)) {
            return std::nullopt;
        }
        return text;
    };
}

std::vector<std::uint8_t> MakePcmTone(int samples) {
    std::vector<std::uint8_t> pcm;
    pcm.reserve(static_cast<std::size_t>(samples) * 2);
    for (int i = 0; i < samples; ++i) {
        const auto value = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 16000.0));
        // Low byte first: sample 1 is 1375, or 0x055F, and is stored as 5F 05.
        pcm.push_back(static_cast<std::uint8_t>(value & 0xFF));
        pcm.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    }
    return pcm;
}

}  // namespace Vorn::Testing
