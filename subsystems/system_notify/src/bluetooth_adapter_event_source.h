#pragma once

#include <memory>

#include "vorn/system_notify/device_event.h"

namespace Vorn {

// Bluetooth being switched on or off, from BlueZ: an arrival when an adapter becomes usable
// (plugged and powered), a removal when it stops being usable, with the path kBluetoothAdapterPath.
// udev reports neither a power change nor the moment BlueZ has taken a new adapter up. Runs on
// the Bluetooth central's thread; does not start without a system bus.
std::unique_ptr<DeviceEventSource> MakeBluetoothAdapterEventSource();

inline constexpr const char* kBluetoothAdapterPath = "bluetooth#adapter";

// Runs several sources as one: it starts when any of them does.
std::unique_ptr<DeviceEventSource> CombineDeviceEventSources(
    std::unique_ptr<DeviceEventSource> first, std::unique_ptr<DeviceEventSource> second);

}  // namespace Vorn
