// The hot keys' role of the helper: the program sets the chords (SetHotKeys, again whenever it
// registers one), a thread of the helper's grabs them on the user's display and tells each press
// (HotKeyGrabber). Nothing is put back at the end: the grabs go with the connection.
#include <memory>
#include <string>
#include <system_error>

#include "helper_events.h"
#include "hot_key_grabber.h"
#include "hot_key_set.h"
#include "request_loop.h"
#include "roles.h"
#include "vorn/desktop/desktop_protocol.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

namespace {

std::string Answer(HotKeyGrabber& grabber, const std::string& request) {
    if (request.empty() || request[0] != static_cast<char>(DesktopRequest::SetHotKeys)) {
        return "0the hot keys' helper answers SetHotKeys alone";
    }
    std::string why;
    auto chords = ParseHotKeys(request, 1, why);
    if (!chords) {
        return "0" + why;
    }
    grabber.Set(std::move(*chords));
    return "1";
}

}  // namespace

int RunHotKeys() {
    std::unique_ptr<HotKeyGrabber> grabber;
    try {
        grabber = std::make_unique<HotKeyGrabber>();
    } catch (const std::system_error& error) {
        HELPER_LOG(Failure) << "the hot keys cannot run: " << error.what();
        return 1;
    }
    const int status = ServeRequests(
        [&grabber](const std::string& request) { return Answer(*grabber, request); }, [] {});
    // Within the bound ServeRequests set for the end.
    grabber->Stop();
    return status;
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
