#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "vorn/user_helper/helper_channel.h"
#include "vorn/user_helper/helper_fields.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

// The answer to one request (desktop_protocol.h): done with the value asked for (fields where it
// has more than one part), or failed with why, for the program's log.
struct Reply {
    bool done = false;
    std::string text;
};

inline Reply Done(std::string value = {}) {
    return Reply{true, std::move(value)};
}

inline Reply Failed(std::string why) {
    return Reply{false, std::move(why)};
}

inline Reply NoDisplay() {
    return Failed("the display cannot be opened");
}

inline Reply BadArguments() {
    return Failed("the request's arguments cannot be read");
}

// The most a value may hold: an answer is its mark and its value, within the channel's bound.
constexpr std::size_t kLargestValue = UserHelpers::kLargestHelperMessage - 1;

// The text cut to at most `longest` bytes, at the start of a UTF-8 character.
inline std::string CutText(const std::string& text, std::size_t longest) {
    if (text.size() <= longest) {
        return text;
    }
    std::size_t end = longest;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

// Whether every field of the request was read, and nothing more is there.
inline bool ReadWhole(const UserHelpers::FieldReader& fields) {
    return !fields.Failed() && fields.AtEnd();
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
