#include "libs/common/utils/volume.h"

#include <algorithm>
#include <cmath>

#include "libs/common/utils/session.h"
#include "vorn/volume/sink_volume.h"

namespace libs::common::utils {

std::shared_ptr<Volume> Volume::Create() {
    const auto user = CurrentSessionUser();
    if (!user) {
        return nullptr;
    }
    auto sink = Vorn::Audio::SinkVolume::Open(*user);
    return sink ? std::make_shared<Volume>(std::move(sink)) : nullptr;
}

Volume::Volume(std::unique_ptr<Vorn::Audio::SinkVolume> sink) : sink_(std::move(sink)) {}

Volume::~Volume() = default;

std::optional<uint8_t> Volume::GetVolume() {
    const auto fraction = sink_->GetVolume();
    if (!fraction) {
        return std::nullopt;
    }
    // The server keeps volumes in steps of 1/65536 of the normal one, so a level set may read back
    // up to half a step lower; that half step is given back before truncating.
    constexpr double kHalfStepPercent = 50.0 / 65536;
    const double percent = *fraction * 100.0 + kHalfStepPercent;
    return static_cast<uint8_t>(std::min(100.0, std::floor(percent)));
}

bool Volume::SetVolume(uint8_t level) {
    return level <= 100 && sink_->SetVolume(static_cast<float>(level) / 100.0f);
}

bool Volume::SetMute(bool muted) {
    return sink_->SetMute(muted);
}

}  // namespace libs::common::utils
