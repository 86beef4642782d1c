/*
 * Chooses the sound server that this process's sound client talks to. ReserveSoundServerVariables
 * seals the client's settings and gives it a default address; UseSessionSoundServer later replaces
 * that address with the logged-on user's server, provided the settings still count as sealed.
 */
#include "libs/voice/tts/sound_server.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "libs/common/utils/session.h"
#include "vorn/application/log_hook.h"
#include "vorn/volume/sink_volume.h"
#include "vorn/volume/sound_client.h"

namespace libs {
namespace voice {
namespace tts {
namespace {

constexpr const char* kLogName = "libs::voice::tts::UseSessionSoundServer";
constexpr const char* kServerVariable = "PULSE_SERVER";

// This account's own server, where PULSE_SERVER names none: in its runtime folder, found as a
// session user's is (from XDG_RUNTIME_DIR and the user id).
std::string OwnServerAddress() {
    Vorn::Processes::SessionUser self;
    // The effective user id, so the address belongs to the account whose rights the process runs
    // with.
    self.uid = geteuid();
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        self.environment.push_back(std::string("XDG_RUNTIME_DIR=") + runtime);
    }
    return Vorn::Audio::PulseServerFor(self).address;
}

}  // namespace

void ReserveSoundServerVariables() {
    Vorn::Audio::SealSoundClient();
    // An address already given in PULSE_SERVER is kept; even an empty value counts as given, as
    // getenv returns null just for an unset variable.
    if (std::getenv(kServerVariable) == nullptr) {
        Vorn::Audio::SetSoundClientServer(OwnServerAddress());
    }
}

std::optional<Vorn::Audio::PulseServer> UseSessionSoundServer() {
    static std::mutex mutex;
    const auto user = common::utils::CurrentSessionUser();
    if (!user) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "nobody is logged on: no sound output";
        return std::nullopt;
    }
    // Held over both the seal check and the address change, so two callers cannot mix their steps.
    std::lock_guard<std::mutex> lock(mutex);
    const Vorn::Audio::PulseServer server = Vorn::Audio::PulseServerFor(*user);
    if (!Vorn::Audio::SoundClientSealed(server.cookieFile)) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure)
            << "no sound output: the sound client's settings are not this program's own";
        return std::nullopt;
    }
    Vorn::Audio::SetSoundClientServer(server.address);
    return server;
}

}  // namespace tts
}  // namespace voice
}  // namespace libs
