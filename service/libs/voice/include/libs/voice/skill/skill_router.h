#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace libs {
namespace voice {
namespace skill {

// The intent table: which skill id serves each intent name of the speech service.
class SkillRouter {
public:
    SkillRouter();

    // The id for exactly this name (bytes compared, letter case included); 0 (no skill of its
    // own) for any name outside the table.
    std::int32_t GetSkillId(const std::string& intentName) const;

private:
    std::unordered_map<std::string, std::int32_t> ids_;
};

}  // namespace skill
}  // namespace voice
}  // namespace libs
