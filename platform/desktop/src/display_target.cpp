#include "vorn/desktop/display_target.h"

#include <cstdlib>

#include "vorn/system/environment.h"
#include "vorn/system/session_info.h"

namespace Vorn {
namespace Desktop {

namespace {

std::string OwnVariable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The user of the session whose environment GetUserEnv reads: the first active one.
std::optional<uint32_t> SessionUser() {
    for (const auto& session : SessionInfo::EnumerateAll()) {
        if (session && session->GetState() == SessionInfo::Active) {
            if (session->GetUserId() == SessionInfo::kNoUser) {
                return std::nullopt;
            }
            return session->GetUserId();
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<DisplayTarget> FindDisplayTarget() {
    if (const char* chosen = std::getenv("VORN_DESKTOP_DISPLAY")) {
        if (*chosen == '\0') {
            return std::nullopt;
        }
        return DisplayTarget{chosen, OwnVariable("XAUTHORITY"), std::nullopt};
    }
    DisplayTarget target;
    target.display = Environment::GetUserEnv("DISPLAY", "");
    if (target.display.empty()) {
        return std::nullopt;
    }
    target.user = SessionUser();
    target.xauthority = Environment::GetUserEnv("XAUTHORITY", "");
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
