#pragma once

#include <cstdint>
#include <string>

namespace libs {
namespace voice {
namespace speech {

// The last ended utterance, for matching the speech service's results against it.
struct DialogueInfo {
    std::int32_t requestId = 0;
    std::string dialogueUid;         // 32 lower-case hexadecimal digits
    std::int64_t voiceDuration = 0;  // whole seconds
};

}  // namespace speech
}  // namespace voice
}  // namespace libs
