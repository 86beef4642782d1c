/*
 * Sends window queries and activations to the desktop's helper. Answers to the queries are decoded
 * before use, and one that does not decode is logged and becomes an empty result.
 */
#include "vorn/desktop/windows.h"

#include "desktop_answers.h"
#include "desktop_request.h"

namespace Vorn {
namespace Desktop {

std::vector<WindowInfo> ListWindows() {
    const auto answer = AskDesktop(DesktopRequest::ListWindows);
    if (!answer) {
        return {};
    }
    auto windows = AnswerWindows(answer->value);
    if (!windows) {
        LogUnreadableAnswer(DesktopRequest::ListWindows);
        return {};
    }
    return std::move(*windows);
}

bool ActivateWindow(unsigned long window) {
    return AskDesktop(DesktopRequest::ActivateWindow,
                      UserHelpers::FieldWriter().Add(static_cast<std::uint64_t>(window)))
        .has_value();
}

// An empty answer yields nothing and is not logged as unreadable; 0 is, because X reserves that id
// for no window.
std::optional<unsigned long> GetActiveWindow() {
    const auto answer = AskDesktop(DesktopRequest::ActiveWindow);
    if (!answer || answer->value.empty()) {
        return std::nullopt;
    }
    const auto window = AnswerNumber(answer->value, kLargestWindowId);
    if (!window || *window == 0) {
        LogUnreadableAnswer(DesktopRequest::ActiveWindow);
        return std::nullopt;
    }
    return static_cast<unsigned long>(*window);
}

}  // namespace Desktop
}  // namespace Vorn
