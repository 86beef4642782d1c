/*
 * Builds the desktop the tests act on: a one-colour cursor theme on disk, a private X server, the
 * test's own connection to it and a recording client. The suite set-up makes the theme, server and
 * connection once and keeps them in static members; the set-up before each test then names the
 * desktop's user and starts the recorder if there is none yet. The theme folder comes first,
 * because its path goes into the environment of this process, the desktop's user and the recorder.
 */
#include "desktop_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

// X11's macros clash with GoogleTest's names: its headers come after the fixture's.
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>

void WriteCursorFile(const std::string& path, int size, unsigned int argb) {
    XcursorImage* image = XcursorImageCreate(size, size);
    image->xhot = 0;  // left unset by XcursorImageCreate
    image->yhot = 0;
    std::fill(image->pixels, image->pixels + size * size, argb);
    XcursorImages* images = XcursorImagesCreate(1);
    images->images[0] = image;
    // XcursorImagesCreate only reserves room and leaves the count at 0, so without this line the
    // image would be neither saved nor freed.
    images->nimage = 1;
    const bool saved = XcursorFilenameSaveImages(path.c_str(), images);
    // Frees the image along with the list, and comes before the throw so that a failed save leaks
    // nothing.
    XcursorImagesDestroy(images);
    if (!saved) {
        throw std::runtime_error("cannot write the cursor file " + path);
    }
}

Vorn::Processes::SessionUser ThisAccountWith(std::vector<std::string> environment) {
    return *Vorn::Processes::DescribeUser(getuid(), std::move(environment));
}

void UseDesktopUser(std::vector<std::string> environment) {
    const auto user = ThisAccountWith(std::move(environment));
    // The lambda holds its own copy of the user, so the lookup keeps answering after this function
    // returns, until another one is set.
    Vorn::Processes::SetSessionUserLookup([user] { return user; });
}

void UseNoDesktopUser() {
    Vorn::Processes::SetSessionUserLookup(
        [] { return std::optional<Vorn::Processes::SessionUser>(); });
}

// The process id in the name keeps test programs that run at the same time out of each other's
// folders.
DesktopTest::Folder::Folder()
    : path(std::filesystem::temp_directory_path() / ("vorn_desktop_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path / "icons/default/cursors");
    WriteCursorFile((path / "icons/default/cursors/left_ptr").string(), kThemeCursorSize,
                    kThemeCursorColour);
}

std::vector<std::string> DesktopTest::DesktopEnvironment() {
    return {"DISPLAY=" + server_->Display(), "XCURSOR_PATH=" + (folder_->path / "icons").string()};
}

void DesktopTest::SetUpTestSuite() {
    // GoogleTest calls this for each suite derived from the fixture, while the members are shared
    // by them; only the first call builds anything.
    if (!server_) {
        folder_ = std::make_unique<Folder>();
        // The test's own connection loads cursors from the same theme as the desktop's user.
        setenv("XCURSOR_PATH", (folder_->path / "icons").c_str(), 1);
        // A theme named in the caller's environment would be searched instead of "default", the
        // only one in the folder.
        unsetenv("XCURSOR_THEME");
        server_ = std::make_unique<DesktopRig::XvfbServer>();
        if (server_->Running()) {
            display_ = XOpenDisplay(server_->Display().c_str());
        }
    }
}

void DesktopTest::SetUp() {
    if (!server_->Running() || display_ == nullptr) {
        GTEST_SKIP() << "no private X server: " << server_->Problem();
    }
    // Each test begins as this account on the test's display, whatever the one before did.
    UseDesktopUser(DesktopEnvironment());
    // Started by the first test that gets past the skip above, then kept for later ones.
    if (!recorder_) {
        recorder_ = std::make_unique<DesktopRig::RigProcess>(
            std::vector<std::string>{DesktopRig::RigProgram("vorn_x_recorder")},
            std::vector<std::string>{"DISPLAY=" + server_->Display(),
                                     "XCURSOR_PATH=" + (folder_->path / "icons").string()});
        ASSERT_FALSE(recorder_->WaitForLine(StartsWith("ready ")).empty())
            << "the recording client did not start";
    }
}
