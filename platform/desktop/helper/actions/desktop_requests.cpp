// Scaffolding: the desktop requests' role, replaced by its implementation.
#include "request_loop.h"
#include "roles.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

int RunDesktopRequests() {
    return ServeRequests([](const std::string&) { return std::string("0not built yet"); }, [] {});
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
