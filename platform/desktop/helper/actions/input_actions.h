#pragma once

#include "reply.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

// Input as if it came from the keyboard and mouse (XTest), on the calling thread's connection.

// (virtual key, 1 up or 0 down) for each key, sent in order as one batch: all of them, or none
// when a key is unknown or the display has no key for it. The value: how many were sent.
Reply SendKeys(UserHelpers::FieldReader& fields);
// The value: x, y.
Reply PointerPosition(UserHelpers::FieldReader& fields);
// x, y on the screen.
Reply MovePointer(UserHelpers::FieldReader& fields);
// A left click where the pointer is.
Reply ClickLeft(UserHelpers::FieldReader& fields);

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
