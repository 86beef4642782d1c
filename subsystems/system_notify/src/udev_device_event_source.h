#pragma once

#include <memory>

#include "vorn/system_notify/device_event.h"

namespace Vorn {

// Device events of the running computer from a libudev monitor: hidraw devices (each path names
// the USB interface behind the node) and whole USB devices, on the thread "SystemNotify-udev".
std::unique_ptr<DeviceEventSource> MakeUdevDeviceEventSource();

}  // namespace Vorn
