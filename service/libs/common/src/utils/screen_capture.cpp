#include "libs/common/utils/screen_capture.h"

#include "libs/common/utils/session.h"
#include "libs/common/utils/user_file.h"
#include "vorn/desktop/clipboard.h"
#include "vorn/desktop/screen_capture.h"

namespace libs::common::utils {

namespace {

// The clipboard keeps offering what was put on it while the program runs, after the picture
// that was copied is gone.
Vorn::Desktop::Clipboard& SharedClipboard() {
    static Vorn::Desktop::Clipboard clipboard;
    return clipboard;
}

}  // namespace

bool ScreenCapture::Capture() {
    png_ = Vorn::Desktop::CaptureScreenPng();
    return !png_.empty();
}

bool ScreenCapture::CopyToClipboard() {
    return !png_.empty() && SharedClipboard().SetPngImage(png_);
}

bool ScreenCapture::SaveAsPng(const std::string& path) {
    if (png_.empty()) {
        return false;
    }
    const auto user = CurrentSessionUser();
    return user && WriteFileAsUser(*user, path, png_);
}

void ScreenCapture::Release() {
    png_.clear();
}

}  // namespace libs::common::utils
