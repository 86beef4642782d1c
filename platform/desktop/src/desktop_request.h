#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "vorn/desktop/desktop_protocol.h"
#include "vorn/user_helper/helper_fields.h"

namespace Vorn {
namespace Desktop {

// What the desktop helper answered to a request it carried out.
struct DesktopAnswer {
    std::string value;
    std::uint64_t helper = 0;  // which helper (UserHelper::Answer::helper)
};

// Asks the shared desktop helper (DesktopHelper::Shared) for the desktop's user of now, only
// while the desktop is the calling thread's ForUser's where it has one, waiting at most `wait`;
// with `helper`, only that helper (a DesktopAnswer's). Nothing when the helper could not be
// asked, did not answer or failed (why is logged: the helper's text escaped, as it is outside
// input).
std::optional<DesktopAnswer> AskDesktop(DesktopRequest request,
                                        const UserHelpers::FieldWriter& arguments = {},
                                        std::chrono::milliseconds wait = kDesktopRequestWait,
                                        std::uint64_t helper = 0);

// Logs that the helper's answer to the request is not of the form asked for.
void LogUnreadableAnswer(DesktopRequest request);

}  // namespace Desktop
}  // namespace Vorn
