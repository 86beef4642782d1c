#pragma once

// Readers of the messages the speech service sends back. Every reader throws MalformedResult for
// a member it cannot use, so that the router reports one failure text for all of them.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "libs/voice/action_reply.h"
#include "libs/voice/intent_record.h"

namespace libs {
namespace voice {

// The failure texts of the router.
namespace route_text {
constexpr const char* kMalformed = "识别结果异常";
constexpr const char* kUnknownType = "消息类型未知";
constexpr const char* kUnfinished = "语音识别未完成";
constexpr const char* kNoSpeechEngine = "语音引擎异常";
constexpr const char* kStaleDialogue = "语音识别会话无效";
constexpr const char* kNoReplyEngine = "语音合成引擎未初始化";
constexpr const char* kNoSkill = "无效技能";
}  // namespace route_text

class MalformedResult : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum MessageType : int { kRecognition = 1, kSynthesis = 3 };

struct SpeechMessage {
    int messageType = 0;  // any number; 1 and 3 are known
    nlohmann::json data;  // null when absent
};

// The envelope: valid JSON with a numeric `messageType`.
SpeechMessage ReadSpeechMessage(const char* data, std::size_t length);

// The members of a recognition result (`data` of message type 1); `result` must be an object.
void RequireObject(const nlohmann::json& result);
bool ReadFinish(const nlohmann::json& result);
// The `id` member: a number (a fraction is cut off) or a boolean that fits a signed 32-bit
// integer.
std::int32_t ReadRequestId(const nlohmann::json& result);
// The intent of `nlp`; nothing when `nlp` is not an object holding all of `skillId`,
// `skillName`, `intent` and `slots`.
std::optional<IntentRecord> ReadIntent(const nlohmann::json& result);
// Nothing when `asr` is absent or null.
std::optional<std::string> ReadAsr(const nlohmann::json& result);
// Empty when `action` is absent or null.
std::vector<ActionReply> ReadActions(const nlohmann::json& result);
// The reply made of ready-made answers: each followed by CR LF.
std::string JoinReplies(const std::vector<ActionReply>& actions);

}  // namespace voice
}  // namespace libs
