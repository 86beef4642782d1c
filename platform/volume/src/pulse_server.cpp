#include <unistd.h>

#include "vorn/volume/sink_volume.h"

namespace Vorn {
namespace Audio {

namespace {

std::string Variable(const Processes::SessionUser& user, const std::string& name) {
    const std::string prefix = name + "=";
    for (const std::string& entry : user.environment) {
        if (entry.compare(0, prefix.size(), prefix) == 0) {
            return entry.substr(prefix.size());
        }
    }
    return {};
}

}  // namespace

PulseServer PulseServerFor(const Processes::SessionUser& user) {
    PulseServer server;
    server.address = Variable(user, "PULSE_SERVER");
    if (server.address.empty()) {
        std::string runtime = Variable(user, "XDG_RUNTIME_DIR");
        if (runtime.empty()) {
            runtime = "/run/user/" + std::to_string(user.uid);
        }
        server.address = "unix:" + runtime + "/pulse/native";
    }
    server.cookieFile = Variable(user, "PULSE_COOKIE");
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
