/*
 * Lists the clients connected to an X display with their process ids, using the X-Resource
 * extension, and disconnects those of a given process.
 */
#include "desktop_rig/x_clients.h"

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

namespace DesktopRig {

std::vector<XClient> XClients(Display* display) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Client ids can be queried from version 1.2 of the extension on; older servers give an empty
    // list.
    if (!XResQueryExtension(display, &eventBase, &errorBase) ||
        !XResQueryVersion(display, &major, &minor) || (major == 1 && minor < 2)) {
        return {};
    }
    // Client 0 asks about every client.
    XResClientIdSpec every{0, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    std::vector<XClient> clients;
    if (XResQueryClientIds(display, 1, &every, &count, &values) != Success) {
        return clients;
    }
    for (long i = 0; i < count; ++i) {
        if (values[i].spec.mask & XRES_CLIENT_ID_PID_MASK) {
            const pid_t pid = XResGetClientPid(&values[i]);
            // An unknown process is recorded as 0.
            clients.push_back({values[i].spec.client, pid > 0 ? pid : 0});
        }
    }
    XResClientIdsDestroy(count, values);
    return clients;
}

int KillClientsOf(Display* display, pid_t pid) {
    int killed = 0;
    for (const XClient& client : XClients(display)) {
        if (client.pid == pid) {
            XKillClient(display, client.base);
            ++killed;
        }
    }
    // Waits until the server has handled the kill requests.
    XSync(display, False);
    return killed;
}

}  // namespace DesktopRig
