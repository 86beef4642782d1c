#pragma once

#include <string>

#include "clipboard_owner.h"
#include "reply.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

// The picture of the screen the program took last, kept in the helper as PNG until the next one
// or ReleaseCapture: the program asks for it to be put on the clipboard or written as a file, so
// that the picture never passes through the program.
class KeptCapture {
public:
    // Takes the picture; the value: its size in bytes.
    Reply Capture(UserHelpers::FieldReader& fields);
    // Puts the kept picture on the clipboard, which the helper serves while it runs.
    Reply CopyToClipboard(UserHelpers::FieldReader& fields);
    // Writes the kept picture as a new file at the path (WriteNewFile).
    Reply Save(UserHelpers::FieldReader& fields);
    Reply Release(UserHelpers::FieldReader& fields);
    // The helper ends: the clipboard is no longer served.
    void Stop() { clipboard_.Stop(); }

private:
    std::string png_;
    ClipboardOwner clipboard_;
};

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
