#include <unistd.h>

#include "vorn/volume/sink_volume.h"

namespace Vorn {
namespace Audio {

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
    server.cookieFile = Processes::EnvironmentValue(user, "PULSE_COOKIE");
    if (server.cookieFile.empty() && !user.home.empty()) {
        const std::string cookie = user.home + "/.config/pulse/cookie";
        if (access(cookie.c_str(), R_OK) == 0) {
            server.cookieFile = cookie;
        }
    }
    return server;
}

}  // namespace Audio
}  // namespace Vorn
