#pragma once

#include <string>

namespace libs {
namespace voice {
namespace skill {

// What a skill answers: `reply` is shown and spoken; `detail` is empty on success and holds the
// failure text otherwise.
struct SkillResult {
    std::string reply;
    std::string detail;
};

}  // namespace skill
}  // namespace voice
}  // namespace libs
