#pragma once

#include <optional>
#include <string>

// Xlib's display type, named here so that Xlib's macros stay out of the includers.
struct _XDisplay;

namespace DesktopRig {

// What the clipboard (the CLIPBOARD selection) offers as `target` ("image/png",
// "UTF8_STRING"), asked as any program asks; nothing when it offers nothing of that kind or its
// holder does not answer within 5 s.
std::optional<std::string> ClipboardContent(_XDisplay* display, const std::string& target);

}  // namespace DesktopRig
