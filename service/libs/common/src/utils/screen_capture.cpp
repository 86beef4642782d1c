#include "libs/common/utils/screen_capture.h"

#include <exception>

#include "libs/common/utils/session.h"
#include "libs/common/utils/user_file.h"
#include "vorn/application/log_hook.h"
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
    if (png_.empty()) {
        return false;
    }
    try {
        return SharedClipboard().SetPngImage(png_);
    } catch (const std::exception& error) {
        // The clipboard could not start (its thread could not be made wakeable): not copied.
        VORN_HOOK_LOG("libs::common::utils::ScreenCapture::CopyToClipboard", 2) << error.what();
        return false;
    }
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
