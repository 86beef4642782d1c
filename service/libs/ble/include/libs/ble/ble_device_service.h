#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "libs/ble/ble_browser.h"
#include "libs/ble/characteristic.h"
#include "libs/ble/device_wrapper.h"
#include "libs/common/object/object.h"

namespace libs {
namespace bluetooth {

// The central side of the pen link: finds pens, hands each to the device wrapper, turns its
// states into connection payloads and passes the pen's data to the data callback. Invalid (every
// operation false or nothing) when there is no usable central.
class BleDeviceService : public std::enable_shared_from_this<BleDeviceService> {
public:
    using CentralFactory = std::function<std::shared_ptr<Vorn::Ble::Central>()>;

    // The central over the system's Bluetooth stack; a factory may stand in for it.
    static std::shared_ptr<BleDeviceService> New(const CentralFactory& factory = {});
    BleDeviceService(std::shared_ptr<Vorn::Ble::Central> central,
                     std::shared_ptr<BleBrowser> browser);

    void SetDataCallback(DataCallback callback);
    bool Start();
    void Stop();
    bool IsAvailable();
    bool HasConnectedDevice();
    void QueryConnection();
    bool Write(const std::shared_ptr<common::object::Object>& object);
    // A usable central exists (the system's Bluetooth stack could be reached).
    bool IsSupported() const { return valid_; }

    void OnDiscoverDevice(const std::shared_ptr<Vorn::Ble::Device>& device);
    void OnDeviceStateChanged(DeviceWrapper::DeviceState state);

private:
    void InstallCallbacks();

    bool valid_;
    std::shared_ptr<Vorn::Ble::Central> central_;
    std::shared_ptr<BleBrowser> browser_;
    std::shared_ptr<DeviceWrapper> wrapper_;
    std::mutex callbackLock_;
    DataCallback dataCallback_;
    // One found pen is taken up at a time: scanning, connection queries and the end of a pairing
    // may find the same pen at once.
    std::mutex discoverLock_;
};

}  // namespace bluetooth
}  // namespace libs
