#include "tts/sound_server.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "libs/common/utils/session.h"
#include "vorn/application/log_hook.h"
#include "vorn/volume/sink_volume.h"

namespace libs {
namespace voice {
namespace tts {
namespace {

// Changes the variable only when its value differs, so that once set, later calls leave the
// environment untouched while other threads may read it.
void SetEnvironment(const char* name, const std::string& value) {
    const char* current = std::getenv(name);
    if (value.empty()) {
        if (current != nullptr) {
            unsetenv(name);
        }
    } else if (current == nullptr || value != current) {
        setenv(name, value.c_str(), 1);
    }
}

}  // namespace

std::optional<std::string> UseSessionSoundServer() {
    static std::mutex mutex;
    const auto user = common::utils::CurrentSessionUser();
    if (!user) {
        VORN_HOOK_LOG("libs::voice::tts::UseSessionSoundServer", Vorn::LogFailure)
            << "nobody is logged on: no sound output";
        return std::nullopt;
    }
    const Vorn::Audio::PulseServer server = Vorn::Audio::PulseServerFor(*user);
    std::lock_guard<std::mutex> lock(mutex);
    SetEnvironment("PULSE_SERVER", server.address);
    SetEnvironment("PULSE_COOKIE", server.cookieFile);
    return server.address;
}

}  // namespace tts
}  // namespace voice
}  // namespace libs
