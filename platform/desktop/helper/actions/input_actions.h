#pragma once

#include <X11/Xlib.h>

#include "reply.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

// Input as if it came from the keyboard and mouse (XTest), on the calling thread's connection.

// The calling thread's display for a request that sends input; null, with `refused` the answer,
// when it cannot be opened or its server has no XTest (`missing`: what the answer says then).
Display* XTestRequestDisplay(Reply& refused, const char* missing);

// (virtual key, 1 up or 0 down) for each key, sent in order as one batch: all of them, or none
// when a key is unknown or the display has no key for it. The value: how many were sent.
Reply SendKeys(UserHelpers::FieldReader& fields);
// x, y on the screen.
Reply MovePointer(UserHelpers::FieldReader& fields);
// A left click where the pointer is.
Reply ClickLeft(UserHelpers::FieldReader& fields);

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
