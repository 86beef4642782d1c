/*
 * Finds the desktop session to serve: the one seat zero reports wins, and the environment variable
 * is asked only when there is none.
 */
#include "vorn/system/desktop_session.h"

#include <cstdlib>

#include "system/impl/seat_zero_watch.h"
#include "vorn/system/session_info.h"

namespace Vorn {

namespace {

std::optional<DesktopSession> NamedSession() {
    const char* text = std::getenv("VORN_SESSION_UID");
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long uid = std::strtoul(text, &end, 10);
    // "1000" passes; "12x" leaves end at the x and fails, and a number too large for strtoul
    // becomes ULONG_MAX, which the range test rejects.
    if (*end != '\0' || *text == '-' || uid >= SessionInfo::kNoUser) {
        return std::nullopt;
    }
    DesktopSession session;
    session.userId = static_cast<uint32_t>(uid);
    session.source = DesktopSession::Source::Named;
    return session;
}

}  // namespace

std::optional<DesktopSession> FindDesktopSession() {
    if (auto session = Linux::SeatZeroWatch::Shared().GraphicalSession()) {
        return session;
    }
    return NamedSession();
}

}  // namespace Vorn
