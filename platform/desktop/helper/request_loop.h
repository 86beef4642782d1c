#pragma once

#include <functional>
#include <string>

namespace Vorn {
namespace Desktop {
namespace Helper {

// Keeps SIGTERM for ServeRequests: called first in main, before any thread starts, so that every
// thread inherits it blocked.
void HoldTermination();

// Answers the program's requests on the request channel (descriptor 3), one at a time, until the
// channel closes or SIGTERM comes (the program ends the helper); then `putBack` puts back what
// the helper changed on the desktop, within kPutBackLimit (the helper ends then whatever it
// waits for). The helper's exit status: 0, or 1 when the channel broke.
constexpr int kPutBackLimitSeconds = 2;
int ServeRequests(const std::function<std::string(const std::string&)>& answer,
                  const std::function<void()>& putBack);

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
