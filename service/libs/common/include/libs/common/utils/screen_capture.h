#pragma once

#include <memory>
#include <string>

namespace Vorn {
namespace Desktop {
class ScreenCapture;
}  // namespace Desktop
}  // namespace Vorn

namespace libs::common::utils {

// A picture of the whole screen, offered on the clipboard and saved as a PNG file. The desktop
// helper of the session's user takes and keeps it (Vorn::Desktop::ScreenCapture).
class ScreenCapture {
public:
    ScreenCapture();
    ~ScreenCapture();
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    // Takes the picture, replacing an earlier one. False when there is no desktop or the screen
    // cannot be read.
    bool Capture();
    // Puts the picture on the desktop's clipboard (as a PNG image). False without a picture or
    // when the clipboard does not take it.
    bool CopyToClipboard();
    // Saves the picture as a new PNG file, as the session's user, making missing folders. False
    // without a picture, when the desktop is another user's now, or the file cannot be written
    // (one there already stays).
    bool SaveAsPng(const std::string& path);
    // Forgets the picture.
    void Release();

private:
    std::unique_ptr<Vorn::Desktop::ScreenCapture> picture_;
};

}  // namespace libs::common::utils
