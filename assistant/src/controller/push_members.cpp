/*
 * Looks a member up by name without adding it or throwing, then checks its type before converting
 * it, so that each reader can fall back to its own default.
 */
#include "controller/push_members.h"

namespace {

// The object check comes first because find is not meant for arrays or plain values. The pointer
// leads into data and lasts only as long as it.
const Json::Value* Member(const Json::Value& data, const char* name) {
    return data.isObject() ? data.find(name, name + std::char_traits<char>::length(name)) : nullptr;
}

}  // namespace

// 7 reads as 7, while "7" in quotes and 3000000000, too large for an int, read as 0.
int IntMember(const Json::Value& data, const char* name) {
    const Json::Value* member = Member(data, name);
    return member != nullptr && member->isInt() ? member->asInt() : 0;
}

bool BoolMember(const Json::Value& data, const char* name) {
    const Json::Value* member = Member(data, name);
    return member != nullptr && member->isBool() && member->asBool();
}

std::string TextMember(const Json::Value& data, const char* name) {
    const Json::Value* member = Member(data, name);
    return member != nullptr && member->isString() ? member->asString() : std::string();
}

Json::Value ArrayMember(const Json::Value& data, const char* name) {
    const Json::Value* member = Member(data, name);
    return member != nullptr && member->isArray() ? *member : Json::Value(Json::arrayValue);
}

Json::Value ObjectMember(const Json::Value& data, const char* name) {
    const Json::Value* member = Member(data, name);
    return member != nullptr && member->isObject() ? *member : Json::Value();
}
