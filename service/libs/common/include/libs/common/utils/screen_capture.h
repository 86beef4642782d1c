#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace libs::common::utils {

// A picture of the whole screen, offered on the clipboard and saved as a PNG file.
class ScreenCapture {
public:
    // Takes the picture, replacing an earlier one. False when there is no desktop or the screen
    // cannot be read.
    bool Capture();
    // Puts the picture on the desktop's clipboard (as a PNG image). False without a picture or
    // when the clipboard does not take it.
    bool CopyToClipboard();
    // Saves the picture as a PNG file, as the session's user (see WriteFileAsUser), making
    // missing folders. False without a picture, when nobody is logged on, or the file cannot be
    // written.
    bool SaveAsPng(const std::string& path);
    // Forgets the picture.
    void Release();

private:
    std::vector<uint8_t> png_;
};

}  // namespace libs::common::utils
