#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Vorn {
namespace Desktop {
namespace Helper {

// A 32-bit property (cardinals, windows, atoms) of the given type; empty when it is missing or of
// another type.
std::vector<unsigned long> ReadCardinals(Display* display, Window window, const char* name,
                                         Atom type = XA_CARDINAL);

// An 8-bit text property of the named type ("UTF8_STRING"); empty when missing.
std::string ReadText(Display* display, Window window, const char* name, const char* typeName);

// The process of the client that made the window, as the X server knows it (X-Resource: the peer
// of the client's local connection, kept while the server keeps the client's windows); unlike a
// property, no other client can write it. 0 when the server cannot tell (a connection from
// another machine, an X server without X-Resource 1.2).
uint32_t PidFromServer(Display* display, Window window);

// Whether a window manager runs: its check window (_NET_SUPPORTING_WM_CHECK) is alive.
bool WindowManagerRuns(Display* display);

// Whether the running window manager announces the EWMH feature (_NET_SUPPORTED).
bool WindowManagerSupports(Display* display, const char* feature);

// Sends a client message about `window` to the root window, where the window manager takes it.
void SendToWindowManager(Display* display, Window window, const char* type,
                         const std::vector<long>& data);

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
