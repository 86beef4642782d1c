/*
 * Turns keyboard and pointer input into requests that AskDesktop carries out; a missing answer
 * counts as failure.
 */
#include "vorn/desktop/input.h"

#include "desktop_answers.h"
#include "desktop_request.h"

namespace Vorn {
namespace Desktop {

std::size_t SendKeys(const std::vector<KeyInput>& keys) {
    if (keys.empty()) {
        return 0;
    }
    UserHelpers::FieldWriter arguments;
    // Two fields a key, in order: the key code, then 1 for release or 0 for press. The reader must
    // take them in the same pairs.
    for (const KeyInput& key : keys) {
        arguments.Add(static_cast<std::uint64_t>(key.virtualKey))
            .Add(static_cast<std::uint64_t>(key.keyUp ? 1 : 0));
    }
    const auto answer = AskDesktop(DesktopRequest::SendKeys, arguments);
    if (!answer) {
        return 0;
    }
    // An unreadable count is logged and reported as 0, the same as nothing sent.
    const auto sent = AnswerNumber(answer->value, keys.size());
    if (!sent) {
        LogUnreadableAnswer(DesktopRequest::SendKeys);
        return 0;
    }
    return static_cast<std::size_t>(*sent);
}

// The coordinates travel as signed numbers, so negative ones keep their sign.
bool MovePointer(int x, int y) {
    return AskDesktop(DesktopRequest::MovePointer, UserHelpers::FieldWriter()
                                                       .Add(static_cast<std::int64_t>(x))
                                                       .Add(static_cast<std::int64_t>(y)))
        .has_value();
}

bool ClickLeftAtPointer() {
    return AskDesktop(DesktopRequest::ClickLeft).has_value();
}

}  // namespace Desktop
}  // namespace Vorn
