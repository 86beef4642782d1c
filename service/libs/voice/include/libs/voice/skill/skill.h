#pragma once

#include <cstdint>
#include <string>

#include "libs/voice/intent_record.h"
#include "libs/voice/skill/skill_result.h"

namespace libs {
namespace voice {
namespace skill {

// A skill carries out one kind of recognised intent on the desktop and answers the user.
class Skill {
public:
    explicit Skill(std::int32_t id) : id_(id) {}
    virtual ~Skill() = default;
    Skill(const Skill&) = delete;
    Skill& operator=(const Skill&) = delete;

    // Carries out the intent; `text` is the whole recognised utterance (UTF-8). Failures come
    // back in the result only: Run never throws.
    virtual SkillResult Run(const IntentRecord& intent, const std::string& text) = 0;
    // The id the skill manager registers the skill under.
    virtual std::int32_t GetId() const { return id_; }

private:
    std::int32_t id_;
};

}  // namespace skill
}  // namespace voice
}  // namespace libs
