#pragma once

#include <sys/types.h>

#include <vector>

// Xlib's display type, named here so that Xlib's macros stay out of the includers.
struct _XDisplay;

namespace DesktopRig {

// A client connection of an X server: its resource base (any of its resources names it to
// XKillClient) and the process the server saw connect (0 when it cannot tell).
struct XClient {
    unsigned long base = 0;
    pid_t pid = 0;
};

// Every client of the display's server, as X-Resource lists them (XResQueryClientIds); empty when
// the server lacks X-Resource 1.2.
std::vector<XClient> XClients(_XDisplay* display);

// Ends the connections of the clients of that process (XKillClient), as a server that closes
// them; how many.
int KillClientsOf(_XDisplay* display, pid_t pid);

}  // namespace DesktopRig
