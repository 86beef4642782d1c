/*
 * Turns each window action into one request to the desktop's helper and reduces the answer to a
 * plain value. Yes-or-no questions go through AskYesOrNo, whose callers pick what a missing answer
 * means; the commands look only at whether an answer came.
 */
#include "vorn/desktop/window_actions.h"

#include <optional>
#include <string>

#include "desktop_answers.h"
#include "desktop_request.h"

namespace Vorn {
namespace Desktop {

namespace {

UserHelpers::FieldWriter WindowArgument(unsigned long window) {
    return UserHelpers::FieldWriter().Add(static_cast<std::uint64_t>(window));
}

// The helper's yes or no about the window; nothing when it was not asked or its answer is none.
std::optional<bool> AskYesOrNo(DesktopRequest request, unsigned long window) {
    const auto answer = AskDesktop(request, WindowArgument(window));
    if (!answer) {
        return std::nullopt;
    }
    const auto yes = AnswerYesOrNo(answer->value);
    if (!yes) {
        LogUnreadableAnswer(request);
    }
    return yes;
}

}  // namespace

// Without a usable answer the window counts as a shell window, whereas WindowExists falls back to
// false.
bool IsShellWindow(unsigned long window) {
    return AskYesOrNo(DesktopRequest::IsShellWindow, window).value_or(true);
}

// True means an answer came; its value is not read, so the window may still be open.
bool RequestClose(unsigned long window) {
    return AskDesktop(DesktopRequest::RequestClose, WindowArgument(window)).has_value();
}

bool WindowExists(unsigned long window) {
    return AskYesOrNo(DesktopRequest::WindowExists, window).value_or(false);
}

// An empty list can also mean no answer or an unreadable one; callers cannot tell these apart.
std::vector<unsigned long> MinimizedWindows() {
    const auto answer = AskDesktop(DesktopRequest::MinimizedWindows);
    if (!answer) {
        return {};
    }
    auto windows = AnswerWindowIds(answer->value);
    if (!windows) {
        LogUnreadableAnswer(DesktopRequest::MinimizedWindows);
        return {};
    }
    return std::move(*windows);
}

bool RestoreWindow(unsigned long window) {
    return AskDesktop(DesktopRequest::RestoreWindow, WindowArgument(window)).has_value();
}

bool ToggleShowingDesktop() {
    return AskDesktop(DesktopRequest::ToggleShowingDesktop).has_value();
}

}  // namespace Desktop
}  // namespace Vorn
