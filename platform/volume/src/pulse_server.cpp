#include "vorn/process/user_rights.h"
#include "vorn/volume/sink_volume.h"
#include "vorn/volume/sound_client.h"

namespace Vorn {
namespace Audio {

namespace {

// A cookie is 256 bytes; the bound only keeps a planted file from being read whole.
constexpr std::size_t kLargestCookie = 4096;

}  // namespace

PulseServer PulseServerFor(const Processes::SessionUser& user) {
    PulseServer server;
    server.address = Processes::EnvironmentValue(user, "PULSE_SERVER");
    if (server.address.empty()) {
        std::string runtime = Processes::EnvironmentValue(user, "XDG_RUNTIME_DIR");
        if (runtime.empty()) {
            runtime = "/run/user/" + std::to_string(user.uid);
        }
        server.address = "unix:" + runtime + "/pulse/native";
    }
    std::string cookie = Processes::EnvironmentValue(user, "PULSE_COOKIE");
    if (cookie.empty() && !user.home.empty()) {
        cookie = user.home + "/.config/pulse/cookie";
    }
    std::string bytes;
    if (cookie.empty() || Processes::ReadUserFile(user, cookie, kLargestCookie, bytes) !=
                              Processes::PlainFileRead::Read) {
        bytes.clear();
    }
    server.cookieFile = SetSoundClientCookie(bytes);
    return server;
}

}  // namespace Audio
}  // namespace Vorn
