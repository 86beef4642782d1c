/*
 * Takes the speech service's JSON apart into plain values, throwing MalformedResult where a member
 * cannot be used. ReadSpeechMessage opens the envelope and moves its data out; the other readers
 * each fetch one member of that data and share the small helpers in the unnamed namespace. The
 * readers keep no state between calls, but RequireObject belongs before them, because a lookup in
 * a non-object simply finds nothing and would be taken for an absent member.
 */
#include "router/speech_result.h"

#include <utility>

#include "libs/common/json_text/json_nesting.h"
#include "speech/request_id.h"

namespace libs {
namespace voice {

namespace {

using nlohmann::json;

// Absent and explicitly null members look the same to the caller, as both give a null value. The
// reference points into the object or to the shared static null, so it must not outlive the
// object.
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
    // Unlike Member, this tells null from absent: a member that is present but null reaches
    // RequireString and throws.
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

// Calls `use` with each element of an object or of an array, or with a single value; never for
// null. The elements are read where they are: a copy of a value recurses once per level.
template <typename Use>
void ForEachElement(const json& value, Use use) {
    if (value.is_null()) {
        return;
    }
    if (value.is_structured()) {
        // For an object this visits the values and drops the keys: {"a":"x","b":"y"} gives "x",
        // then "y".
        for (const json& element : value) {
            use(element);
        }
        return;
    }
    use(value);
}

// An element that is not an object yields a slot left at its initial values instead of a failure,
// so the slots keep their number and order.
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
        // "a" gives one text, ["a","b"] gives two and null gives none; a number throws, as does a
        // list nested in the list.
        ForEachElement(*value,
                       [&](const json& text) { slot.value.push_back(RequireString(text)); });
    }
    return slot;
}

}  // namespace

SpeechMessage ReadSpeechMessage(const char* data, std::size_t length) {
    std::string problem;
    json message = common::json_text::ParseOutsideJson(std::string_view(data, length), problem);
    if (message.is_discarded()) {
        throw MalformedResult(problem);
    }
    if (!message.is_object()) {
        throw MalformedResult("not a JSON object");
    }
    const json& type = Member(message, "messageType");
    if (!type.is_number()) {
        throw MalformedResult("no numeric messageType");
    }
    SpeechMessage read;
    // Compared as a double, so no out-of-range number is ever converted to int. 1 and 1.0 both
    // mean recognition, while 2 or 1.5 become 0, which the router reports as an unknown type.
    const double number = type.get<double>();
    read.messageType = number == kRecognition ? kRecognition
                       : number == kSynthesis ? kSynthesis
                                              : 0;
    // Taken out of the message, not copied.
    if (const auto found = message.find("data"); found != message.end()) {
        read.data = std::move(*found);
    }
    return read;
}

void RequireObject(const json& result) {
    if (!result.is_object()) {
        throw MalformedResult("the result is not an object");
    }
}

bool ReadFinish(const json& result) {
    // A missing finish throws as malformed; only a real false counts as an unfinished recognition.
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
    // A missing key means there is no intent, and the router turns to the ready-made answers. A
    // key that is present with a wrong type throws below instead, except that null slots give an
    // empty list.
    for (const char* name : {"skillId", "skillName", "intent", "slots"}) {
        if (!nlp.contains(name)) {
            return std::nullopt;
        }
    }
    IntentRecord intent;
    intent.skillId = RequireString(nlp.at("skillId"));
    intent.skillName = RequireString(nlp.at("skillName"));
    intent.intent = RequireString(nlp.at("intent"));
    ForEachElement(nlp.at("slots"),
                   [&](const json& element) { intent.slots.push_back(ReadSlot(element)); });
    return intent;
}

std::optional<std::string> ReadAsr(const json& result) {
    // An empty string is a result of its own and is returned as such; only null or absence gives
    // nothing.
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
        // The reply is required, since a missing one reads as null and throws, while the type may
        // be left out. One bad entry fails the whole list.
        actions.push_back({RequireString(Member(entry, "reply")), OptionalString(entry, "type")});
    }
    return actions;
}

std::string JoinReplies(const std::vector<ActionReply>& actions) {
    std::string reply;
    // "A" and "B" become "A\r\nB\r\n", with the last reply ended too; no actions give an empty
    // string.
    for (const auto& action : actions) {
        reply += action.reply + "\r\n";
    }
    return reply;
}

}  // namespace voice
}  // namespace libs
