/*
 * Writes a small cursor theme into a temporary folder and makes the private X server the session
 * user's desktop. Both steps derive the folder from the process id, so the theme written here is
 * the one the user's XCURSOR_PATH names.
 */
#include "button_desktop_fixture.h"

#include <X11/Xcursor/Xcursor.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "vorn/process/session_user.h"

namespace {

void WriteSquareCursor(const std::filesystem::path& path, unsigned int argb) {
    XcursorImage* image = XcursorImageCreate(16, 16);
    image->xhot = 0;
    image->yhot = 0;
    std::fill(image->pixels, image->pixels + 16 * 16, argb);
    XcursorImages* images = XcursorImagesCreate(1);
    images->images[0] = image;
    images->nimage = 1;
    // The file is written before the destroy call, which frees the image along with the set that
    // holds it.
    XcursorFilenameSaveImages(path.c_str(), images);
    XcursorImagesDestroy(images);
}

std::filesystem::path ThemeFolder() {
    return std::filesystem::temp_directory_path() / ("vellix_theme_" + std::to_string(getpid()));
}

}  // namespace

void ButtonDesktopTest::UseTheServerAsTheDesktop() {
    const auto user = Vorn::Processes::DescribeUser(
        getuid(), {"DISPLAY=" + server_->Display(), "XCURSOR_PATH=" + ThemeFolder().string()});
    Vorn::Processes::SetSessionUserLookup([user] { return user; });
}

void ButtonDesktopTest::WriteThemeCursor() {
    static const std::filesystem::path folder = ThemeFolder();
    std::filesystem::create_directories(folder / "default/cursors");
    WriteSquareCursor(folder / "default/cursors/left_ptr", 0xFFFF0000);
    WriteSquareCursor(folder / "default/cursors/grab", kThemeHandColour);
    setenv("XCURSOR_PATH", folder.c_str(), 1);
    unsetenv("XCURSOR_THEME");
    // The static path is built before this handler is registered, so it is still alive when the
    // handler runs at exit.
    std::atexit([] { std::filesystem::remove_all(folder); });
}
