#pragma once

#include <functional>
#include <memory>

#include "receiver/local_interface.h"
#include "receiver/transport_links.h"

namespace Vorn {
class SystemNotify;
namespace Component {
class HttpServer;
}
}  // namespace Vorn

namespace app {
namespace receiver {

class ReceiverSwitcher;

// The dongle transport of the service: libs::dongle's receiver with the two dongle models.
std::shared_ptr<DongleLink> MakeHidDongleLink();

// Bluetooth LE over the system's stack (the bus DBUS_SYSTEM_BUS_ADDRESS names, else the system
// bus); a link that is never available when there is no usable stack.
std::shared_ptr<BleLink> MakeBluetoothLeLink();

// The local interface over the HTTP server component; lookup gives the component (by default the
// application's "HttpServerSystem"), which is asked anew for every push and registration.
std::shared_ptr<LocalInterface> MakeHttpLocalInterface(
    std::function<Vorn::Component::HttpServer*()> lookup = {});

// The application's notification object, or null without "SystemNotifySystem".
Vorn::SystemNotify* FindSystemNotify();

// The switcher as the service runs it: the HID dongle, Bluetooth LE,
// the local interface and the application's notification component.
std::shared_ptr<ReceiverSwitcher> MakeServiceReceiverSwitcher();

}  // namespace receiver
}  // namespace app
