#pragma once

#include <string>

namespace Vorn {

// The event-log source of the running application ("application.basename" of the process-wide
// application's configuration); fallback when there is no application.
std::string ApplicationEventSource(const std::string& fallback);

}  // namespace Vorn
