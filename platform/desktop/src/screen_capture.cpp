#include "vorn/desktop/screen_capture.h"

#include "desktop_answers.h"
#include "desktop_request.h"
#include "vorn/application/log_hook.h"

namespace Vorn {
namespace Desktop {

bool ScreenCapture::Take() {
    helper_ = 0;
    const auto answer =
        AskDesktop(DesktopRequest::CaptureScreen, UserHelpers::FieldWriter(), kCaptureRequestWait);
    if (!answer) {
        return false;
    }
    if (!AnswerNumber(answer->value)) {
        LogUnreadableAnswer(DesktopRequest::CaptureScreen);
        return false;
    }
    helper_ = answer->helper;
    return true;
}

bool ScreenCapture::CopyToClipboard() {
    return AskAboutPicture(DesktopRequest::CopyCapture);
}

bool ScreenCapture::SaveAsNewFile(const std::string& path) {
    return AskAboutPicture(DesktopRequest::SaveCapture, path);
}

void ScreenCapture::Release() {
    if (helper_ != 0) {
        AskAboutPicture(DesktopRequest::ReleaseCapture);
    }
    helper_ = 0;
}

// Asked of the helper for the desktop's user of now: its answer counts only when that is the
// helper that took the picture (another one would answer for its own).
bool ScreenCapture::AskAboutPicture(DesktopRequest request, const std::string& path) {
    if (helper_ == 0) {
        return false;
    }
    UserHelpers::FieldWriter arguments;
    if (request == DesktopRequest::SaveCapture) {
        arguments.Add(path);
    }
    const auto answer = AskDesktop(request, arguments);
    if (answer && answer->helper != helper_) {
        VORN_HOOK_LOG("Vorn::Desktop::ScreenCapture", LogFailure)
            << "the desktop helper that took the picture is gone";
        helper_ = 0;
        return false;
    }
    return answer.has_value();
}

}  // namespace Desktop
}  // namespace Vorn
