#include "vorn/desktop/screen_capture.h"

#include "desktop_answers.h"
#include "desktop_request.h"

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

// Asked of the helper that took the picture alone, while it serves the desktop's user: another
// one (the same user's next session's, say) would act on a picture of its own.
bool ScreenCapture::AskAboutPicture(DesktopRequest request, const std::string& path) {
    if (helper_ == 0) {
        return false;
    }
    UserHelpers::FieldWriter arguments;
    if (request == DesktopRequest::SaveCapture) {
        arguments.Add(path);
    }
    return AskDesktop(request, arguments, kDesktopRequestWait, helper_).has_value();
}

}  // namespace Desktop
}  // namespace Vorn
