#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Vorn {

// The notification library's object: device arrivals and removals, and global hot keys. Callbacks
// run on the library's own thread.
class SystemNotify {
public:
    // Receives the device interface paths of one arrival or removal.
    using DeviceCallback = std::function<void(const std::vector<std::string>&)>;

    virtual ~SystemNotify();
    virtual void AddDeviceInsertCallback(DeviceCallback callback) = 0;
    virtual void AddDeviceRemoveCallback(DeviceCallback callback) = 0;
    // True when the chord (modifier mask and key code) is registered; the callback then runs once
    // for every press.
    virtual bool AddHotKeyCallback(unsigned int modifiers, unsigned int key,
                                   std::function<void()>& callback) = 0;
};

namespace Component {

// The notification component as other subsystems see it (offered by the subsystem
// "SystemNotifySystem"). The order of the operations is part of the binary interface with
// separately built libraries.
class SystemNotify {
public:
    virtual ~SystemNotify();
    virtual Vorn::SystemNotify* GetNotify() = 0;
};

}  // namespace Component
}  // namespace Vorn
