/*
 * Decides which display to use and with which authority file. VORN_DESKTOP_DISPLAY in the
 * program's own environment comes first; without it, the values come from the session user's
 * environment, together with that user's id.
 */
#include "vorn/desktop/display_target.h"

#include <cstdlib>

#include "vorn/system/desktop_session.h"
#include "vorn/system/environment.h"

namespace Vorn {
namespace Desktop {

namespace {

std::string OwnVariable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The user whose session environment GetUserEnv reads.
std::optional<uint32_t> SessionUser() {
    const auto session = FindDesktopSession();
    return session ? std::optional<uint32_t>(session->userId) : std::nullopt;
}

}  // namespace

std::optional<DisplayTarget> FindDisplayTarget() {
    if (const char* chosen = std::getenv("VORN_DESKTOP_DISPLAY")) {
        // Set but empty means no desktop at all, unlike unset, which falls through to the session.
        if (*chosen == '\0') {
            return std::nullopt;
        }
        // No user is set, so AsDisplayUser runs its job under the program's own ids.
        return DisplayTarget{chosen, OwnVariable("XAUTHORITY"), std::nullopt};
    }
    DisplayTarget target;
    target.display = Environment::GetUserEnv("DISPLAY", "");
    if (target.display.empty()) {
        return std::nullopt;
    }
    target.user = SessionUser();
    target.xauthority = Environment::GetUserEnv("XAUTHORITY", "");
    // Without XAUTHORITY the file in the home folder is assumed, unchecked.
    if (target.xauthority.empty()) {
        const std::string home = Environment::GetUserEnv("USERPROFILE", "");
        if (!home.empty()) {
            target.xauthority = home + "/.Xauthority";
        }
    }
    return target;
}

}  // namespace Desktop
}  // namespace Vorn
