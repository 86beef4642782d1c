#include "vorn/volume/sink_volume.h"

#include <functional>
#include <string>

#include "sink_volume_impl.h"
#include "vorn/application/log_hook.h"
#include "vorn/process/user_rights.h"
#include "vorn/system/resident_library.h"
#include "vorn/volume/sound_client.h"

namespace Vorn {
namespace Audio {

namespace {

constexpr const char* kLogName = "Vorn::Audio::SinkVolume";

// An entry point of the volume module beside the program, loaded at the first use and kept loaded.
void* FindEntry(const char* symbol) {
    static ResidentLibrary module(ResidentLibrary::BesideProgram(kVolumeModuleName));
    std::string error;
    void* entry = module.Find(symbol, error);
    if (entry == nullptr) {
        VORN_HOOK_LOG(kLogName, LogFailure) << "no volume control: " << error;
    }
    return entry;
}

// The library takes the cookie of the environment before any other: a server's own cookie is only
// sent by a program that sealed its sound client with it.
bool CookieIsOurs(const PulseServer& server) {
    if (!server.cookieFile.empty() && !SoundClientSealed(server.cookieFile)) {
        VORN_HOOK_LOG(kLogName, LogFailure)
            << "no connection to " << server.address
            << ": the sound client's settings are not this program's own";
        return false;
    }
    return true;
}

// Logged with the program's own ids, after the connection's work.
void LogConnectionFailure(const std::string& error) {
    if (!error.empty()) {
        VORN_HOOK_LOG(kLogName, LogFailure) << error;
    }
}

}  // namespace

std::unique_ptr<SinkVolume> SinkVolume::Open(const PulseServer& server,
                                             std::chrono::milliseconds timeout) {
    if (!CookieIsOurs(server)) {
        return nullptr;
    }
    const auto open = reinterpret_cast<OpenSinkFunction>(FindEntry(kOpenSinkSymbol));
    if (!open) {
        return nullptr;
    }
    std::unique_ptr<Impl> impl;
    std::string error;
    ConnectAsServerUser(server, [&] { impl.reset(open(server, timeout, error)); });
    LogConnectionFailure(error);
    if (!impl) {
        return nullptr;
    }
    return std::unique_ptr<SinkVolume>(new SinkVolume(std::move(impl)));
}

bool SinkVolume::ServerAnswers(const PulseServer& server, std::chrono::milliseconds timeout) {
    if (!CookieIsOurs(server)) {
        return false;
    }
    const auto answers = reinterpret_cast<ServerAnswersFunction>(FindEntry(kServerAnswersSymbol));
    if (!answers) {
        return false;
    }
    bool answered = false;
    std::string error;
    ConnectAsServerUser(server, [&] { answered = answers(server, timeout, error); });
    LogConnectionFailure(error);
    return answered;
}

bool ConnectAsServerUser(const PulseServer& server, const std::function<void()>& connect) {
    if (!server.user) {
        connect();
        return true;
    }
    return Processes::RunWithUserIdentity(*server.user, connect);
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
