#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorn/ble/central.h"

namespace Vorn::Ble {

// One connection to BlueZ: a mirror of its managed objects kept current from the object-manager
// and property signals, the calls the central makes, and the named thread that reads the bus.
// sd-bus stays inside bluez_bus.cpp.
class BluezBus {
public:
    using ValueHandler = Characteristic::ValueHandler;
    // Called with the object path and the changed property names (empty for added or removed).
    using ObjectHandler = std::function<void(const std::string& path, DeviceEvent::Kind kind,
                                             const std::vector<std::string>& changed)>;

    // Throws BleException when the system bus cannot be reached or does not take the connection
    // in within connectTimeout.
    BluezBus(std::chrono::milliseconds callTimeout, std::chrono::milliseconds connectTimeout);
    ~BluezBus();
    BluezBus(const BluezBus&) = delete;
    BluezBus& operator=(const BluezBus&) = delete;

    // Paths of the mirrored objects that carry the interface, in path order.
    std::vector<std::string> ObjectsWith(const std::string& interface) const;
    std::optional<std::string> StringProperty(const std::string& path, const std::string& interface,
                                              const std::string& name) const;
    std::optional<bool> BoolProperty(const std::string& path, const std::string& interface,
                                     const std::string& name) const;

    void Call(const std::string& path, const std::string& interface, const std::string& method);
    // A round trip to BlueZ: afterwards the mirror holds everything BlueZ announced before it.
    // False when BlueZ does not answer.
    bool Sync();
    // For calls that can take long (pairing, connecting): waits for the reply without holding the
    // connection, so other calls and BlueZ's signals go on meanwhile.
    void LongCall(const std::string& path, const std::string& interface, const std::string& method);
    void SetBoolProperty(const std::string& path, const std::string& interface,
                         const std::string& name, bool value);
    void SetLeDiscoveryFilter(const std::string& adapterPath, std::int16_t minimumRssi);
    void RemoveDevice(const std::string& adapterPath, const std::string& devicePath);
    Bytes ReadValue(const std::string& characteristicPath);
    // type is "request" (with response) or "command" (without).
    void WriteValue(const std::string& characteristicPath, const Bytes& value,
                    const std::string& type);

    // Waits, at most limit, until condition holds; the condition reads the mirror. Takes in the
    // bus's news itself meanwhile, so it also works on the thread that runs the handlers.
    bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);
    void SetDeviceHandler(ObjectHandler handler);
    // Called after an adapter appeared or vanished or one of its properties changed.
    void SetAdapterHandler(std::function<void()> handler);
    void SetValueHandler(const std::string& characteristicPath, ValueHandler handler);
    void ClearValueHandler(const std::string& characteristicPath);

private:
    struct Impl;
    // Shared with the reader thread, which may outlive this object by one delivery (see the
    // destructor).
    std::shared_ptr<Impl> impl_;
};

}  // namespace Vorn::Ble
