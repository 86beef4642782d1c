#include "router/speech_result.h"

#include "speech/request_id.h"

namespace libs {
namespace voice {

namespace {

using nlohmann::json;

const json& Member(const json& object, const char* name) {
    static const json absent;
    const auto found = object.find(name);
    return found == object.end() ? absent : *found;
}

std::string RequireString(const json& value) {
    if (!value.is_string()) {
        throw MalformedResult("not a string");
    }
    return value.get<std::string>();
}

// An optional string member: empty when absent.
std::string OptionalString(const json& object, const char* name) {
    const auto found = object.find(name);
    return found == object.end() ? std::string() : RequireString(*found);
}

// A number (a fraction is cut off) or a boolean within the 32-bit range, as request ids are read.
std::int32_t ReadNumber(const json& value) {
    const std::optional<std::int32_t> number = speech::RequestIdFromJson(value);
    if (!number) {
        throw MalformedResult("not a number within range");
    }
    return *number;
}

// The elements of an object, of an array, or a single value; none for null.
std::vector<json> Elements(const json& value) {
    if (value.is_null()) {
        return {};
    }
    if (value.is_object() || value.is_array()) {
        std::vector<json> elements;
        for (const auto& element : value) {
            elements.push_back(element);
        }
        return elements;
    }
    return {value};
}

IntentSlot ReadSlot(const json& element) {
    IntentSlot slot;
    if (!element.is_object()) {
        return slot;
    }
    if (const auto id = element.find("id"); id != element.end()) {
        slot.id = ReadNumber(*id);
    }
    slot.name = OptionalString(element, "name");
    slot.type = OptionalString(element, "type");
    if (const auto value = element.find("value"); value != element.end()) {
        for (const auto& text : Elements(*value)) {
            slot.value.push_back(RequireString(text));
        }
    }
    return slot;
}

}  // namespace

SpeechMessage ReadSpeechMessage(const char* data, std::size_t length) {
    json message = json::parse(data, data + length, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        throw MalformedResult("not a JSON object");
    }
    const json& type = Member(message, "messageType");
    if (!type.is_number()) {
        throw MalformedResult("no numeric messageType");
    }
    SpeechMessage read;
    const double number = type.get<double>();
    read.messageType = number == kRecognition ? kRecognition
                       : number == kSynthesis ? kSynthesis
                                              : 0;
    read.data = Member(message, "data");
    return read;
}

void RequireObject(const json& result) {
    if (!result.is_object()) {
        throw MalformedResult("the result is not an object");
    }
}

bool ReadFinish(const json& result) {
    const json& finish = Member(result, "finish");
    if (!finish.is_boolean()) {
        throw MalformedResult("finish is not a boolean");
    }
    return finish.get<bool>();
}

std::int32_t ReadRequestId(const json& result) {
    return ReadNumber(Member(result, "id"));
}

std::optional<IntentRecord> ReadIntent(const json& result) {
    const json& nlp = Member(result, "nlp");
    if (!nlp.is_object()) {
        return std::nullopt;
    }
    for (const char* name : {"skillId", "skillName", "intent", "slots"}) {
        if (!nlp.contains(name)) {
            return std::nullopt;
        }
    }
    IntentRecord intent;
    intent.skillId = RequireString(nlp.at("skillId"));
    intent.skillName = RequireString(nlp.at("skillName"));
    intent.intent = RequireString(nlp.at("intent"));
    for (const auto& element : Elements(nlp.at("slots"))) {
        intent.slots.push_back(ReadSlot(element));
    }
    return intent;
}

std::optional<std::string> ReadAsr(const json& result) {
    const json& asr = Member(result, "asr");
    if (asr.is_null()) {
        return std::nullopt;
    }
    return RequireString(asr);
}

std::vector<ActionReply> ReadActions(const json& result) {
    const json& action = Member(result, "action");
    std::vector<ActionReply> actions;
    if (action.is_null()) {
        return actions;
    }
    if (!action.is_array()) {
        throw MalformedResult("action is not an array");
    }
    for (const json& entry : action) {
        if (!entry.is_object()) {
            throw MalformedResult("an action entry is not an object");
        }
        actions.push_back({RequireString(Member(entry, "reply")), OptionalString(entry, "type")});
    }
    return actions;
}

std::string JoinReplies(const std::vector<ActionReply>& actions) {
    std::string reply;
    for (const auto& action : actions) {
        reply += action.reply + "\r\n";
    }
    return reply;
}

}  // namespace voice
}  // namespace libs
