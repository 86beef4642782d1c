#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace libs {
namespace voice {

// One slot of a recognised intent, e.g. the application names of "open_program".
struct IntentSlot {
    std::int32_t id = -1;  // -1 when the speech service gave none
    std::string name;
    std::string type;
    std::vector<std::string> value;  // in the order the service gave them
};

// The intent the speech service recognised in an utterance. `intent` selects the skill that runs;
// `skillId` and `skillName` are the service's own and play no part in that choice.
struct IntentRecord {
    std::string skillId;
    std::string skillName;
    std::string intent;
    std::vector<IntentSlot> slots;
};

}  // namespace voice
}  // namespace libs
