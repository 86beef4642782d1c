#pragma once

namespace Vorn {
namespace Desktop {

// The desktop actions are asked of the desktop helper (desktop_helper.h): no thread of this
// program holds a connection to a display for them. What the hot keys' callbacks' thread releases
// at its end is therefore nothing; this stays while those callbacks call it.
void ReleaseThreadConnection();

}  // namespace Desktop
}  // namespace Vorn
