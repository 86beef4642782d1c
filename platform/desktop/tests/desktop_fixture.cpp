#include "desktop_fixture.h"

// X11's macros clash with GoogleTest's names: its headers come after the fixture's.
#include <X11/Xcursor/Xcursor.h>

#include <algorithm>
#include <stdexcept>

void WriteCursorFile(const std::string& path, int size, unsigned int argb) {
    XcursorImage* image = XcursorImageCreate(size, size);
    image->xhot = 0;  // left unset by XcursorImageCreate
    image->yhot = 0;
    std::fill(image->pixels, image->pixels + size * size, argb);
    XcursorImages* images = XcursorImagesCreate(1);
    images->images[0] = image;
    images->nimage = 1;
    const bool saved = XcursorFilenameSaveImages(path.c_str(), images);
    XcursorImagesDestroy(images);
    if (!saved) {
        throw std::runtime_error("cannot write the cursor file " + path);
    }
}

DesktopTest::Folder::Folder()
    : path(std::filesystem::temp_directory_path() / ("vorn_desktop_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path / "icons/default/cursors");
    WriteCursorFile((path / "icons/default/cursors/left_ptr").string(), kThemeCursorSize,
                    kThemeCursorColour);
}
