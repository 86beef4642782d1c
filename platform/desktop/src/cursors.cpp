#include "vorn/desktop/cursors.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "cursor_names.h"
#include "cursor_replacement.h"
#include "vorn/application/log_hook.h"
#include "vorn/desktop/display_target.h"
#include "vorn/desktop/x_connection.h"
#include "vorn/process/user_rights.h"

namespace Vorn {
namespace Desktop {

namespace {

// Whether the connection's server has XFixes; logged when it has not.
bool HasXFixes(const ThreadDisplay& connection, const char* caller) {
    if (!connection) {
        return false;
    }
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(connection->Get(), &eventBase, &errorBase)) {
        VORN_HOOK_LOG(caller, LogFailure) << "the X server offers no XFixes; cursors unchanged";
        return false;
    }
    return true;
}

// In place of each named cursor and on the root window: every cursor that an earlier run showed in
// place of the same names is replaced then.
bool ShowEverywhere(Display* display, const CursorMaker& make,
                    const std::vector<std::string>& names) {
    OwnedCursors cursors(display);
    const bool shown =
        ShowInPlaceOf(display, cursors, make, names) && ShowOnRoot(display, cursors, make, "");
    if (shown) {
        cursors.ReleaseEarlierOwners();
    }
    return shown;
}

}  // namespace

std::vector<std::string> CursorNames() {
    CursorThemeSearch search;
    search.path = XcursorLibraryPath() ? XcursorLibraryPath() : "";
    const char* home = std::getenv("HOME");
    search.home = home ? home : "";
    const auto target = FindDisplayTarget();
    // A service outside the session looks where the session's user's programs look, with that
    // user's rights (the user's own themes are the user's files).
    std::optional<Processes::SessionUser> user;
    if (target && target->user) {
        user = Processes::CurrentSessionUser();
        if (user && user->uid != *target->user) {
            user.reset();
        }
    }
    if (user) {
        search.path = Processes::EnvironmentValue(*user, "XCURSOR_PATH", search.path);
        search.home = user->home;
        search.theme = Processes::EnvironmentValue(*user, "XCURSOR_THEME");
    }
    if (search.theme.empty()) {
        const ThreadDisplay connection = target ? ThreadConnection() : ThreadDisplay();
        const char* theme = connection ? XcursorGetTheme(connection->Get()) : nullptr;
        search.theme = theme ? theme : "";
    }
    std::vector<std::string> themeNames;
    const auto scan = [&] { themeNames = ThemeCursorNames(search); };
    if (user) {
        Processes::RunWithUserRights(*user, scan);
    } else {
        scan();
    }
    std::vector<std::string> names;
    std::vector<std::string> core = CoreCursorFontNames();
    std::sort(core.begin(), core.end());
    std::set_union(core.begin(), core.end(), themeNames.begin(), themeNames.end(),
                   std::back_inserter(names));
    return names;
}

bool ReplaceCursors(const std::string& cursorFile) {
    const ThreadDisplay connection = ThreadConnection();
    if (!HasXFixes(connection, "Vorn::Desktop::ReplaceCursors")) {
        return false;
    }
    Display* display = connection->Get();
    XcursorImages* images =
        XcursorFilenameLoadImages(cursorFile.c_str(), XcursorGetDefaultSize(display));
    if (!images) {
        VORN_HOOK_LOG("Vorn::Desktop::ReplaceCursors", LogFailure)
            << "cannot read the cursor file \"" << cursorFile << "\"";
        return false;
    }
    const CursorMaker make = [images](Display* owner) {
        return XcursorImagesLoadCursor(owner, images);
    };
    const bool replaced = ShowEverywhere(display, make, CursorNames());
    XcursorImagesDestroy(images);
    return replaced;
}

int CursorSize() {
    const ThreadDisplay connection = ThreadConnection();
    return connection ? XcursorGetDefaultSize(connection->Get()) : 0;
}

bool ReplaceCursors(const CursorImage& image, const std::vector<std::string>& names) {
    const XcursorPixels pixels = ToXcursorPixels(image);
    if (!pixels) {
        return false;
    }
    const ThreadDisplay connection = ThreadConnection();
    if (!HasXFixes(connection, "Vorn::Desktop::ReplaceCursors")) {
        return false;
    }
    Display* display = connection->Get();
    const CursorMaker make = [&pixels](Display* owner) {
        return XcursorImageLoadCursor(owner, pixels.get());
    };
    return ShowEverywhere(display, make, names);
}

bool RestoreCursors() {
    return RestoreCursors(CursorNames());
}

bool RestoreCursors(const std::vector<std::string>& names) {
    const ThreadDisplay connection = ThreadConnection();
    return HasXFixes(connection, "Vorn::Desktop::RestoreCursors") &&
           ShowThemeCursors(connection->Get(), names);
}

}  // namespace Desktop
}  // namespace Vorn
