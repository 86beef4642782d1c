#pragma once

#include <cstdint>
#include <string>

#include "vorn/desktop/desktop_protocol.h"

namespace Vorn {
namespace Desktop {

// A picture of the whole screen (PNG, 8-bit RGB), taken and kept by the desktop helper
// (desktop_helper.h) for the desktop's user: put on the clipboard and written as a file there,
// it never passes through this program. Each step after Take is asked of the helper that took it:
// once that helper is gone (the desktop changed hands) the steps fail.
class ScreenCapture {
public:
    ScreenCapture() = default;
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    // Takes the picture, in place of one taken before. False when the helper cannot be asked,
    // there is no desktop or the screen cannot be read.
    bool Take();
    // Puts the picture on the desktop's clipboard (offered as "image/png" while the helper runs).
    bool CopyToClipboard();
    // Writes the picture as a new PNG file at `path` (a full path) as the desktop's user: missing
    // folders are made, no link is followed and a file that is there already stays. False
    // without a picture or when the file cannot be written.
    bool SaveAsNewFile(const std::string& path);
    // Forgets the picture.
    void Release();

private:
    bool AskAboutPicture(DesktopRequest request, const std::string& path = {});

    std::uint64_t helper_ = 0;  // the helper that keeps the picture; 0 for none
};

}  // namespace Desktop
}  // namespace Vorn
