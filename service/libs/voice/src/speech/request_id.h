#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace libs {
namespace voice {
namespace speech {

// The request id in the speech service's answer: `requestId` in `data`, a number (a fraction is
// cut off) or a boolean; nothing for anything else, a value outside the 32-bit range included.
std::optional<std::int32_t> ParseRequestId(const std::string& body);
// A request id given as a JSON value by the same rules.
std::optional<std::int32_t> RequestIdFromJson(const nlohmann::json& value);

// Asks "https://<host>/tavik-orv-speech-server/voice/v1/requestId?deviceId=&schoolCode=" for a new
// request id (1 s to connect, the HTTP client's bound on the whole request). Nothing on any
// failure; never throws.
std::optional<std::int32_t> FetchRequestId(const std::string& host);

}  // namespace speech
}  // namespace voice
}  // namespace libs
