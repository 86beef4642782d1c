#include "vorn/volume/sink_volume.h"

#include "sink_volume_impl.h"
#include "vorn/application/log_hook.h"
#include "vorn/system/resident_library.h"
#include "vorn/volume/sound_client.h"

namespace Vorn {
namespace Audio {

namespace {

constexpr const char* kLogName = "Vorn::Audio::SinkVolume";

// The volume module beside the program, loaded at the first Open and kept loaded.
OpenSinkFunction FindOpenSink() {
    static ResidentLibrary module(ResidentLibrary::BesideProgram(kVolumeModuleName));
    std::string error;
    const auto open = reinterpret_cast<OpenSinkFunction>(module.Find(kOpenSinkSymbol, error));
    if (open == nullptr) {
        VORN_HOOK_LOG(kLogName, LogFailure) << "no volume control: " << error;
    }
    return open;
}

}  // namespace

std::unique_ptr<SinkVolume> SinkVolume::Open(const PulseServer& server,
                                             std::chrono::milliseconds timeout) {
    if (!server.cookieFile.empty() && !SoundClientSealed(server.cookieFile)) {
        VORN_HOOK_LOG(kLogName, LogFailure)
            << "no connection to " << server.address
            << ": the sound client's settings are not this program's own";
        return nullptr;
    }
    const OpenSinkFunction open = FindOpenSink();
    std::unique_ptr<Impl> impl(open ? open(server, timeout) : nullptr);
    if (!impl) {
        return nullptr;
    }
    return std::unique_ptr<SinkVolume>(new SinkVolume(std::move(impl)));
}

SinkVolume::SinkVolume(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SinkVolume::~SinkVolume() = default;

std::optional<double> SinkVolume::GetVolume() {
    return impl_->GetVolume();
}

bool SinkVolume::SetVolume(double fraction) {
    return fraction >= 0.0 && fraction <= 1.0 && impl_->SetVolume(fraction);
}

std::optional<bool> SinkVolume::GetMute() {
    return impl_->GetMute();
}

bool SinkVolume::SetMute(bool muted) {
    return impl_->SetMute(muted);
}

}  // namespace Audio
}  // namespace Vorn
