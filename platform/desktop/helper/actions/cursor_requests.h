#pragma once

#include <memory>
#include <set>
#include <string>

#include "cursor_keeper.h"
#include "reply.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

// The desktop's named cursors ("left_ptr", "xterm", "hand2", ...), replaced for every window at
// once (XFixes) and put back from the user's theme (Xcursor). A replacement also becomes the root
// window's cursor, which the background and every window without a cursor of its own show;
// putting the cursors back gives the root the theme's arrow. What was replaced is remembered, so
// that the helper puts it back itself when it ends (PutBack).
class CursorRequests {
public:
    // The value: the size the desktop asks cursors to be drawn at (Xcursor's: XCURSOR_SIZE, else
    // the display's Xcursor.size, else one from its resolution).
    Reply Size(UserHelpers::FieldReader& fields);
    // The value: every cursor name of the desktop (CursorNames), each a field, within the bounds.
    Reply Names(UserHelpers::FieldReader& fields);
    // width, height, hot x, hot y, the ARGB pixels (4 bytes each, little-endian), 1 to keep the
    // image shown over what is loaded later (CursorKeeper) or 0, then the names it goes to.
    Reply Replace(UserHelpers::FieldReader& fields);
    // The names to put back from the theme; ends the keeping.
    Reply Restore(UserHelpers::FieldReader& fields);
    // The helper ends: the keeping ends, and what is still replaced is put back.
    void PutBack();

private:
    std::set<std::string> replaced_;
    std::unique_ptr<CursorKeeper> keeper_;
};

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
