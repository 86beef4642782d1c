#include "libs/voice/tts/sound_server.h"

#include <unistd.h>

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

constexpr const char* kServerVariable = "PULSE_SERVER";
constexpr const char* kCookieVariable = "PULSE_COOKIE";

// Changes the variable only when its value differs, so that once set, later calls leave the
// environment untouched while other threads may read it. An empty value is written as such,
// never removed: removing moves the names after it under a reader.
void SetEnvironment(const char* name, const std::string& value) {
    const char* current = std::getenv(name);
    if (current == nullptr || value != current) {
        setenv(name, value.c_str(), 1);
    }
}

// This account's own server, found as a session user's is (from its environment and user id).
std::string OwnServerAddress() {
    Vorn::Processes::SessionUser self;
    self.uid = geteuid();
    self.environment = Vorn::Processes::ProcessEnvironment();
    return Vorn::Audio::PulseServerFor(self).address;
}

}  // namespace

void ReserveSoundServerVariables() {
    if (std::getenv(kServerVariable) == nullptr) {
        setenv(kServerVariable, OwnServerAddress().c_str(), 1);
    }
    if (std::getenv(kCookieVariable) == nullptr) {
        setenv(kCookieVariable, "", 1);
    }
}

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
    SetEnvironment(kServerVariable, server.address);
    SetEnvironment(kCookieVariable, server.cookieFile);
    return server.address;
}

}  // namespace tts
}  // namespace voice
}  // namespace libs
