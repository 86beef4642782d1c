/*
 * Takes, copies, saves and releases a screen picture by forwarding to one desktop capture object,
 * created with the wrapper and kept for its lifetime, so the calls share its state.
 */
#include "libs/common/utils/screen_capture.h"

#include "vorn/desktop/screen_capture.h"

namespace libs::common::utils {

ScreenCapture::ScreenCapture() : picture_(std::make_unique<Vorn::Desktop::ScreenCapture>()) {}

ScreenCapture::~ScreenCapture() = default;

bool ScreenCapture::Capture() {
    return picture_->Take();
}

bool ScreenCapture::CopyToClipboard() {
    return picture_->CopyToClipboard();
}

bool ScreenCapture::SaveAsPng(const std::string& path) {
    return picture_->SaveAsNewFile(path);
}

void ScreenCapture::Release() {
    picture_->Release();
}

}  // namespace libs::common::utils
