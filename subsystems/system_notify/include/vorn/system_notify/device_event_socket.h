#pragma once

#include <memory>
#include <string>

#include "vorn/system_notify/device_event.h"

namespace Vorn {

// Test rigs (the pen simulator, black-box tests) raise device arrivals and removals by sending
// datagrams to a local socket. When this variable names a socket path, SystemNotifySystem listens
// there instead of watching udev.
constexpr const char* kDeviceEventSocketVariable = "VORN_DEVICE_EVENT_SOCKET";

// A device source that binds a Unix datagram socket at the path and turns each well-formed
// datagram (EncodeDeviceEvent) into an event on its thread "SystemNotify-sock". Malformed datagrams
// are logged and dropped. The socket is owner-only, and its owner is the owner of its folder: a
// program running as root makes it with that account's rights, so that a rig of the account's (the
// pen simulator in its own folder) can send to it. A stale socket file there is replaced, no other
// kind of file.
std::unique_ptr<DeviceEventSource> MakeSocketDeviceEventSource(const std::string& socketPath);

// Sends one event to a socket source; false when nobody listens there or the event is too long.
bool SendDeviceEvent(const std::string& socketPath, const DeviceEvent& event);

}  // namespace Vorn
