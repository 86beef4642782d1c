#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace Vorn {
namespace Desktop {

// A 32-bit property (cardinals, windows, atoms) of the given type; empty when it is missing or of
// another type.
std::vector<unsigned long> ReadCardinals(Display* display, Window window, const char* name,
                                         Atom type = XA_CARDINAL);

// An 8-bit text property of the named type ("UTF8_STRING"); empty when missing.
std::string ReadText(Display* display, Window window, const char* name, const char* typeName);

}  // namespace Desktop
}  // namespace Vorn
