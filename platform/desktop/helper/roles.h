#pragma once

namespace Vorn {
namespace Desktop {
namespace Helper {

// The helper's two roles (main.cpp picks one): the desktop requests, and the hot keys. Each
// returns the helper's exit status.
int RunDesktopRequests();
int RunHotKeys();

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
