#pragma once

#include <json/value.h>

#include <string>

// Lenient reads of a push's "data" members: a member that is missing or of another type than
// the one read (and every member of a "data" that is no object) reads as 0, false or empty text,
// so that no push can end the thread that reads it.
int IntMember(const Json::Value& data, const char* name);
bool BoolMember(const Json::Value& data, const char* name);
std::string TextMember(const Json::Value& data, const char* name);
// The member when it is an array, else an empty array.
Json::Value ArrayMember(const Json::Value& data, const char* name);
// The member when it is an object, else null.
Json::Value ObjectMember(const Json::Value& data, const char* name);
