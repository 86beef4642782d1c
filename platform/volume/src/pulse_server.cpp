#include "vorn/process/user_rights.h"
#include "vorn/volume/sink_volume.h"
#include "vorn/volume/sound_client.h"

namespace Vorn {
namespace Audio {

namespace {

// A cookie is 256 bytes; the bound only keeps a planted file from being read whole.
constexpr std::size_t kLargestCookie = 4096;

// The first server of a list as PULSE_SERVER holds one (separated by blanks). The client library
// tries the next after a failed one, and after a refused network connection it does so on a thread
// of its own, which need not be the one that acts for the user.
std::string FirstServer(const std::string& list) {
    constexpr const char* kBlanks = " \t\n\r\v\f";
    const std::size_t start = list.find_first_not_of(kBlanks);
    if (start == std::string::npos) {
        return {};
    }
    return list.substr(start, list.find_first_of(kBlanks, start) - start);
}

}  // namespace

PulseServer PulseServerFor(const Processes::SessionUser& user) {
    PulseServer server;
    server.user = user;
    server.address = FirstServer(Processes::EnvironmentValue(user, "PULSE_SERVER"));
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
