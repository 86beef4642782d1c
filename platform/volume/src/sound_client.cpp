#include "vorn/volume/sound_client.h"

#include <cstdlib>
#include <cstring>

#include "vorn/process/private_copy.h"
#include "vorn/system/environment.h"

namespace Vorn {
namespace Audio {

namespace {

constexpr const char* kServerVariable = "PULSE_SERVER";
constexpr const char* kCookieVariable = "PULSE_COOKIE";
constexpr const char* kConfigVariable = "PULSE_CLIENTCONFIG";
constexpr const char* kRemoteSessionVariable = "SSH_CONNECTION";

// Root's to write: the administrator's settings for every client of the machine. When it is
// missing, the library takes its defaults.
constexpr const char* kMachineConfig = "/etc/pulse/client.conf";

// Where no sealed copy can be made: a file of endless zeros reads as a whole cookie of no one's.
constexpr const char* kNoCookie = "/dev/zero";

constexpr const char* kCookieSlot = "pulse-cookie";

// Changes the variable only when its value differs. Once the name exists, that replaces a value,
// which threads reading the environment meanwhile survive; adding a name may move the list.
void SetVariable(const char* name, const std::string& value) {
    const char* current = std::getenv(name);
    if (current == nullptr || value != current) {
        setenv(name, value.c_str(), 1);
    }
}

bool VariableIs(const char* name, const std::string& value) {
    const char* current = std::getenv(name);
    return current != nullptr && value == current;
}

}  // namespace

void SealSoundClient() {
    Vorn::Environment::KeepStartingEnvironment();
    SetVariable(kCookieVariable, SetSoundClientCookie({}));
    SetVariable(kConfigVariable, kMachineConfig);
    if (std::getenv(kRemoteSessionVariable) != nullptr) {
        unsetenv(kRemoteSessionVariable);
    }
}

bool SoundClientSealed(const std::string& cookie) {
    return !cookie.empty() && VariableIs(kCookieVariable, cookie) &&
           VariableIs(kConfigVariable, kMachineConfig) &&
           std::getenv(kRemoteSessionVariable) == nullptr;
}

void SetSoundClientServer(const std::string& address) {
    SetVariable(kServerVariable, address);
}

std::string SetSoundClientCookie(const std::string& bytes) {
    std::string whole = bytes;
    whole.resize(kSoundCookieSize, '\0');
    const std::string copy = Processes::PrivateCopy(whole, kCookieSlot);
    return copy.empty() ? kNoCookie : copy;
}

}  // namespace Audio
}  // namespace Vorn
