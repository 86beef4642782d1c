/*
 * Turns a volume intent into one change of the sound level or the mute state. Run opens the volume
 * control and looks the intent up in a fixed table. It then either sets mute directly or reads the
 * current level, has NewLevel work out the next one and writes that back.
 */
#include <algorithm>
#include <map>

#include "libs/voice/skill/desktop_actions.h"
#include "libs/voice/skill/skills.h"
#include "skill/skill_outcome.h"

namespace libs {
namespace voice {
namespace skill {
namespace {

enum class VolumeOperation { kUp = 1, kDown, kMax, kMin, kMute, kUnmute };

const std::map<std::string, VolumeOperation>& VolumeOperations() {
    static const std::map<std::string, VolumeOperation> operations = {
        {"volumeup", VolumeOperation::kUp},     {"volumedown", VolumeOperation::kDown},
        {"volumemax", VolumeOperation::kMax},   {"volumemin", VolumeOperation::kMin},
        {"volumemute", VolumeOperation::kMute}, {"cancelmute", VolumeOperation::kUnmute},
    };
    return operations;
}

// The level after the operation, from the current level (0 to 100).
std::uint8_t NewLevel(VolumeOperation operation, std::uint8_t level) {
    constexpr int kStep = 10;
    constexpr int kLoudest = 100;
    switch (operation) {
        case VolumeOperation::kUp:
            // The sum is an int, so it is capped before it is narrowed: 95 gives 105 and then 100.
            return static_cast<std::uint8_t>(std::min(level + kStep, kLoudest));
        case VolumeOperation::kDown:
            // Below one step the level goes to 0 instead of wrapping round: 25 gives 15, 7 gives
            // 0.
            return static_cast<std::uint8_t>(level >= kStep ? level - kStep : 0);
        case VolumeOperation::kMax:
            return kLoudest;
        default:
            // Only kMin gets here, since Run deals with mute and unmute before it asks for a
            // level.
            return 0;
    }
}

}  // namespace

SkillResult SkillVolume::Run(const IntentRecord& intent, const std::string& /*text*/) {
    const std::unique_ptr<VolumeControl> volume = Desktop().OpenVolume();
    if (!volume) {
        return {"无法调节音量", "音频组件异常"};
    }
    const auto found = VolumeOperations().find(intent.intent);
    if (found == VolumeOperations().end()) {
        return {};
    }
    const VolumeOperation operation = found->second;
    if (operation == VolumeOperation::kMute || operation == VolumeOperation::kUnmute) {
        return Outcome(volume->SetMute(operation == VolumeOperation::kMute), "音量禁音调节失败");
    }
    // A level that cannot be read is a failure, never taken for silence.
    const std::optional<std::uint8_t> level = volume->GetVolume();
    // `level` is tested before it is dereferenced, so nothing is written after a failed read.
    return Outcome(level && volume->SetVolume(NewLevel(operation, *level)), "音量调节失败");
}

}  // namespace skill
}  // namespace voice
}  // namespace libs
