/*
 * Carries one request to the shared desktop helper and sorts the outcome. The request code and its
 * fields become one message; an answer marked as done is passed on with the helper's identity, and
 * everything else becomes nothing. Reading the value is left to the caller, who reports a
 * malformed one through LogUnreadableAnswer.
 */
#include "desktop_request.h"

#include "vorn/application/log_hook.h"
#include "vorn/desktop/desktop_helper.h"
#include "vorn/desktop/for_user.h"

namespace Vorn {
namespace Desktop {

namespace {

constexpr const char* kLog = "Vorn::Desktop::DesktopHelper";

// The phrases are worded to fit both log lines, as in "the click failed: ..." and "answer about
// the cursor size cannot be read". With no default case, compilers can warn about an enumerator
// that is missing here; the return after the switch covers a value outside the enumeration.
const char* RequestName(DesktopRequest request) {
    switch (request) {
        case DesktopRequest::SendKeys:
            return "the keys";
        case DesktopRequest::TypeText:
            return "the text";
        case DesktopRequest::MovePointer:
            return "the pointer's move";
        case DesktopRequest::ClickLeft:
            return "the click";
        case DesktopRequest::ListWindows:
            return "the list of windows";
        case DesktopRequest::ActiveWindow:
            return "the active window";
        case DesktopRequest::ActivateWindow:
            return "the window's activation";
        case DesktopRequest::IsShellWindow:
            return "whether a window is the shell's";
        case DesktopRequest::RequestClose:
            return "the window's close";
        case DesktopRequest::WindowExists:
            return "whether a window exists";
        case DesktopRequest::MinimizedWindows:
            return "the minimised windows";
        case DesktopRequest::RestoreWindow:
            return "the window's restore";
        case DesktopRequest::ToggleShowingDesktop:
            return "showing the desktop";
        case DesktopRequest::CaptureScreen:
            return "the screen's picture";
        case DesktopRequest::CopyCapture:
            return "the picture's copy to the clipboard";
        case DesktopRequest::SaveCapture:
            return "the picture's file";
        case DesktopRequest::ReleaseCapture:
            return "the picture's release";
        case DesktopRequest::CursorSize:
            return "the cursor size";
        case DesktopRequest::CursorNames:
            return "the cursor names";
        case DesktopRequest::ReplaceCursors:
            return "the cursors' replacement";
        case DesktopRequest::RestoreCursors:
            return "the cursors' restore";
        case DesktopRequest::SetHotKeys:
            return "the hot keys";
    }
    return "a request";
}

}  // namespace

std::optional<DesktopAnswer> AskDesktop(DesktopRequest request,
                                        const UserHelpers::FieldWriter& arguments,
                                        std::chrono::milliseconds wait, std::uint64_t helper) {
    // The request is the first byte of the message and the fields follow directly. The cast
    // matters: it prepends one character, so a request's value has to fit in a char.
    const std::string message = static_cast<char>(request) + arguments.Text();
    const auto answer =
        DesktopHelper::Shared().AskForDesktop(message, wait, ForUser::Current(), helper);
    // No answer means there is no helper text to report, unlike the refusal handled next.
    if (!answer) {
        return std::nullopt;
    }
    if (!answer->done) {
        VORN_HOOK_LOG(kLog, LogFailure) << RequestName(request) << " failed: " << answer->text;
        return std::nullopt;
    }
    // The helper's identity goes along so that a later request can be addressed to the same helper
    // through `helper`.
    return DesktopAnswer{answer->text, answer->helper};
}

// Separate from AskDesktop, for which the request succeeded: only the caller knows what form the
// value should have.
void LogUnreadableAnswer(DesktopRequest request) {
    VORN_HOOK_LOG(kLog, LogFailure)
        << "the desktop helper's answer about " << RequestName(request) << " cannot be read";
}

}  // namespace Desktop
}  // namespace Vorn
