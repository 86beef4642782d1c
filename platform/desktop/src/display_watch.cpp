#include "vorn/desktop/display_watch.h"

#include <paths.h>
#include <stdlib.h>
#include <unistd.h>
#include <utmpx.h>

#include <cctype>

#include "vorn/system/desktop_session.h"

namespace Vorn {
namespace Desktop {

namespace {

constexpr std::uint32_t kSessionChanges =
    FileChangeWatch::Made | FileChangeWatch::Written | FileChangeWatch::Removed;

bool AnySession() {
    // A display named in the environment (or no desktop at all) does not depend on sessions.
    if (std::getenv("VORN_DESKTOP_DISPLAY") != nullptr) {
        return false;
    }
    return FindDesktopSession().has_value();
}

}  // namespace

DisplayWatch::Places DisplayWatch::MachinePlaces() {
    // logind's session records and its seats' (which session is active on seat0), and the login
    // records.
    return {"/tmp/.X11-unix",
            {"/run/systemd/sessions", "/run/systemd/seats"},
            {_PATH_UTMPX},
            AnySession};
}

DisplayWatch::DisplayWatch(Places places) : places_(std::move(places)) {
    for (const auto& folder : places_.sessionFolders) {
        files_.AddFolder(folder, kSessionChanges);
    }
    for (const auto& file : places_.sessionFiles) {
        files_.AddFile(file, FileChangeWatch::Made | FileChangeWatch::Written);
    }
}

DisplayWatch::Coverage DisplayWatch::Covers(const std::optional<DisplayTarget>& target) {
    if (!target) {
        const bool complete = files_.Complete() &&
                              !(places_.sessionWithoutDisplay && places_.sessionWithoutDisplay());
        return complete ? Coverage::Events : Coverage::Interval;
    }
    const std::string socket = LocalSocketOf(target->display, places_.socketFolder);
    if (socket.empty()) {
        return Coverage::Interval;
    }
    files_.AddFile(socket, FileChangeWatch::Made);
    // Looked at after it is watched, so that a socket made from here on is an event.
    if (access(socket.c_str(), F_OK) == 0) {
        return Coverage::SocketThere;
    }
    return files_.Complete() ? Coverage::Events : Coverage::Interval;
}

std::string LocalSocketOf(const std::string& display, const std::string& socketFolder) {
    const auto colon = display.rfind(':');
    if (colon == std::string::npos) {
        return {};
    }
    const std::string host = display.substr(0, colon);
    if (!host.empty() && host != "unix") {
        return {};
    }
    std::size_t end = colon + 1;
    while (end < display.size() && std::isdigit(static_cast<unsigned char>(display[end]))) {
        ++end;
    }
    if (end == colon + 1 || (end < display.size() && display[end] != '.')) {
        return {};
    }
    return socketFolder + "/X" + display.substr(colon + 1, end - colon - 1);
}

}  // namespace Desktop
}  // namespace Vorn
