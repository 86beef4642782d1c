#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The central role of Bluetooth LE as the service uses it. Every operation may throw
// Vorn::Ble::BleException (vorn/ble/ble_exception.h).
namespace Vorn::Ble {

using Bytes = std::vector<std::uint8_t>;

class Characteristic {
public:
    using ValueHandler = std::function<void(const Bytes& value)>;

    virtual ~Characteristic() = default;
    virtual std::string Uuid() const = 0;
    virtual Bytes Read() = 0;
    virtual void Write(const Bytes& value) = 0;  // with response
    virtual void WriteWithoutResponse(const Bytes& value) = 0;
    // Turns notifications on; the handler runs on the central's event thread for every new value.
    virtual void Subscribe(ValueHandler handler) = 0;
    virtual void Unsubscribe() = 0;
};

class Service {
public:
    virtual ~Service() = default;
    virtual std::string Uuid() const = 0;
    // Empty when the service has no characteristic with this identifier.
    virtual std::shared_ptr<Characteristic> GetCharacteristic(const std::string& uuid) = 0;
};

class Device {
public:
    virtual ~Device() = default;
    virtual std::string Address() const = 0;
    // The advertised name; empty when the device advertised none.
    virtual std::string Name() const = 0;
    virtual bool IsConnected() const = 0;
    virtual bool IsPaired() const = 0;
    virtual void Pair() = 0;
    // Forgets the device (pairing included); the object no longer refers to anything afterwards.
    virtual void Unpair() = 0;
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    // Empty when the device offers no such service (or its services are not resolved yet).
    virtual std::shared_ptr<Service> GetService(const std::string& uuid) = 0;
};

struct DeviceEvent {
    enum class Kind { Added, Changed, Removed };
    Kind kind = Kind::Added;
    std::string address;
    std::vector<std::string> changedProperties;  // for Changed: e.g. "Connected", "RSSI", "Name"
};

class Central {
public:
    using DeviceHandler = std::function<void(const DeviceEvent& event)>;

    virtual ~Central() = default;
    // An adapter is present and powered.
    virtual bool IsAvailable() const = 0;
    virtual void PowerOn() = 0;
    // Scans for Bluetooth LE devices whose signal is at least minimumRssi dBm.
    virtual void StartDiscovery(std::int16_t minimumRssi) = 0;
    virtual void StopDiscovery() = 0;
    virtual bool IsDiscovering() const = 0;
    virtual std::vector<std::shared_ptr<Device>> GetDevices() = 0;
    virtual std::shared_ptr<Device> GetDevice(const std::string& address) = 0;
    // Runs on the central's event thread, never while the central holds its own lock.
    virtual void SetDeviceHandler(DeviceHandler handler) = 0;
    // Called, on the same thread, with IsAvailable's new value whenever it changes: the adapter
    // appears or vanishes, or is powered on or off.
    using AdapterHandler = std::function<void(bool available)>;
    virtual void SetAdapterHandler(AdapterHandler handler) = 0;
};

struct CentralOptions {
    // Adapter object name such as "hci0"; empty takes the first adapter.
    std::string adapter;
    // Upper bound of every D-Bus call (pairing waits for the user on real hardware).
    std::chrono::milliseconds callTimeout{std::chrono::seconds(30)};
    // Upper bound of the wait for the system bus to take the connection in: a bus that accepts
    // and never answers makes Bluetooth LE unavailable instead of holding the caller. The bus
    // answers within milliseconds; the service makes two centrals as it starts.
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(2)};
};

// The central over BlueZ on the system bus (or the bus DBUS_SYSTEM_BUS_ADDRESS names). Throws
// BleException when the bus cannot be reached or does not answer within options.connectTimeout;
// a missing adapter only makes IsAvailable false.
std::shared_ptr<Central> CreateBluezCentral(const CentralOptions& options = {});

}  // namespace Vorn::Ble
