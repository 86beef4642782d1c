/*
 * Implements the Central interface on top of BluezBus, from the adapter down to single
 * characteristics. Devices, services and characteristics are light handles that hold an object
 * path and a share of the bus: reads of properties come from the bus's mirror, while actions go
 * out as BlueZ calls. Lookups walk down the object tree by interface, path prefix and UUID. Since
 * the handles share ownership of the bus, a device or characteristic keeps the connection open
 * after the central that made it is released.
 */
#include <algorithm>
#include <chrono>
#include <mutex>

#include "bluez_bus.h"
#include "vorn/application/log_hook.h"
#include "vorn/ble/ble_exception.h"
#include "vorn/ble/central.h"
#include "vorn/ble/uuid.h"

namespace Vorn::Ble {
namespace {

constexpr const char* kAdapter = "org.bluez.Adapter1";
constexpr const char* kDevice = "org.bluez.Device1";
constexpr const char* kGattService = "org.bluez.GattService1";
constexpr const char* kGattCharacteristic = "org.bluez.GattCharacteristic1";
// How long a look at a connected device's services waits for BlueZ to discover them.
constexpr std::chrono::seconds kServiceDiscoveryLimit{10};

// True for descendants at any depth, not for the parent itself. The slash check keeps out siblings
// that share a prefix: /org/bluez/hci10/dev_X starts with /org/bluez/hci1, but the next character
// is 0, so it is no child of hci1. The size check comes first and keeps the index in range.
bool IsChildOf(const std::string& path, const std::string& parent) {
    return path.size() > parent.size() && path.compare(0, parent.size(), parent) == 0 &&
           path[parent.size()] == '/';
}

// The child of parent that carries interface and whose UUID matches; empty when there is none.
std::string FindChildByUuid(const BluezBus& bus, const std::string& parent,
                            const std::string& interface, const std::string& uuid) {
    // Both sides are normalized, so a caller may pass the UUID in upper or lower case.
    const std::string wanted = NormalizeUuid(uuid);
    for (const auto& path : bus.ObjectsWith(interface)) {
        if (!IsChildOf(path, parent))
            continue;
        if (NormalizeUuid(bus.StringProperty(path, interface, "UUID").value_or("")) == wanted) {
            // Paths come in path order, so among several children with the same UUID the one with
            // the lowest path wins.
            return path;
        }
    }
    return {};
}

class BluezCharacteristic : public Characteristic {
public:
    BluezCharacteristic(std::shared_ptr<BluezBus> bus, std::string path)
        : bus_(std::move(bus)), path_(std::move(path)) {}

    std::string Uuid() const override {
        return NormalizeUuid(bus_->StringProperty(path_, kGattCharacteristic, "UUID").value_or(""));
    }
    Bytes Read() override { return bus_->ReadValue(path_); }
    void Write(const Bytes& value) override { bus_->WriteValue(path_, value, "request"); }
    void WriteWithoutResponse(const Bytes& value) override {
        bus_->WriteValue(path_, value, "command");
    }
    void Subscribe(ValueHandler handler) override {
        // The handler goes in first so that no value notified right after StartNotify is lost.
        bus_->SetValueHandler(path_, std::move(handler));
        try {
            bus_->Call(path_, kGattCharacteristic, "StartNotify");
        } catch (...) {
            // A failed subscription leaves no handler behind, so nothing the caller's handler
            // captured stays registered after the exception.
            bus_->ClearValueHandler(path_);
            throw;
        }
    }
    void Unsubscribe() override {
        // The handler goes first: values that arrive while StopNotify is under way no longer find
        // it, and it is gone even when the call throws.
        bus_->ClearValueHandler(path_);
        bus_->Call(path_, kGattCharacteristic, "StopNotify");
    }

private:
    std::shared_ptr<BluezBus> bus_;
    std::string path_;
};

class BluezService : public Service {
public:
    BluezService(std::shared_ptr<BluezBus> bus, std::string path)
        : bus_(std::move(bus)), path_(std::move(path)) {}

    std::string Uuid() const override {
        return NormalizeUuid(bus_->StringProperty(path_, kGattService, "UUID").value_or(""));
    }
    std::shared_ptr<Characteristic> GetCharacteristic(const std::string& uuid) override {
        std::string path = FindChildByUuid(*bus_, path_, kGattCharacteristic, uuid);
        if (path.empty())
            return nullptr;
        return std::make_shared<BluezCharacteristic>(bus_, std::move(path));
    }

private:
    std::shared_ptr<BluezBus> bus_;
    std::string path_;
};

class BluezDevice : public Device {
public:
    BluezDevice(std::shared_ptr<BluezBus> bus, std::string adapterPath, std::string path)
        : bus_(std::move(bus)), adapterPath_(std::move(adapterPath)), path_(std::move(path)) {}

    std::string Address() const override { return Text("Address"); }
    std::string Name() const override { return Text("Name"); }
    bool IsConnected() const override { return Flag("Connected"); }
    bool IsPaired() const override { return Flag("Paired"); }
    void Pair() override { bus_->LongCall(path_, kDevice, "Pair"); }
    void Unpair() override { bus_->RemoveDevice(adapterPath_, path_); }
    void Connect() override { bus_->LongCall(path_, kDevice, "Connect"); }
    void Disconnect() override { bus_->Call(path_, kDevice, "Disconnect"); }
    std::shared_ptr<Service> GetService(const std::string& uuid) override {
        // Without the wait, a service that BlueZ has not exported yet would look like one the
        // device does not have.
        WaitForServices();
        std::string path = FindChildByUuid(*bus_, path_, kGattService, uuid);
        if (path.empty())
            return nullptr;
        return std::make_shared<BluezService>(bus_, std::move(path));
    }

private:
    // BlueZ exports a connected device's services once it has discovered them, which may be a
    // moment after the link came up (after a pairing, for instance).
    void WaitForServices() {
        // A lost link also ends the wait, since no services will come then. A missing
        // ServicesResolved property counts as resolved, so that it does not cost the full time
        // limit.
        auto resolved = [this] {
            return !IsConnected() ||
                   bus_->BoolProperty(path_, kDevice, "ServicesResolved").value_or(true);
        };
        // A time-out is only logged; the lookup then goes on with whatever services the mirror
        // holds.
        if (!resolved() && !bus_->WaitUntil(resolved, kServiceDiscoveryLimit))
            VORN_HOOK_LOG("Vorn::Ble::BluezDevice::GetService", LogFailure)
                << "services of " << path_ << " not resolved";
    }
    // Missing properties read as empty text, and as false in Flag, so a handle to a removed device
    // reports itself nameless, unpaired and disconnected instead of throwing.
    std::string Text(const char* name) const {
        return bus_->StringProperty(path_, kDevice, name).value_or("");
    }
    bool Flag(const char* name) const {
        return bus_->BoolProperty(path_, kDevice, name).value_or(false);
    }

    std::shared_ptr<BluezBus> bus_;
    // Kept because removing a device is a call on its adapter, not on the device.
    std::string adapterPath_;
    std::string path_;
};

class BluezCentral : public Central {
public:
    explicit BluezCentral(const CentralOptions& options)
        : adapterName_(options.adapter),
          bus_(std::make_shared<BluezBus>(options.callTimeout, options.connectTimeout)) {}

    // Asks BlueZ first: a change it announced may not have reached this connection yet when
    // another connection (the device notifier's) has already seen it. A BlueZ that does not
    // answer is not available, whatever its last news said.
    bool IsAvailable() const override {
        return bus_->Sync() && AdapterAvailable(*bus_, adapterName_);
    }
    void PowerOn() override { bus_->SetBoolProperty(RequireAdapter(), kAdapter, "Powered", true); }
    void StartDiscovery(std::int16_t minimumRssi) override {
        const std::string adapter = RequireAdapter();
        // The filter is set before the scan starts, so the RSSI limit holds from the beginning; if
        // setting it throws, no discovery is started.
        bus_->SetLeDiscoveryFilter(adapter, minimumRssi);
        bus_->Call(adapter, kAdapter, "StartDiscovery");
    }
    void StopDiscovery() override { bus_->Call(RequireAdapter(), kAdapter, "StopDiscovery"); }
    // Reads the mirror without a round trip, so it can lag shortly behind a start or stop.
    bool IsDiscovering() const override {
        const std::string adapter = AdapterPath();
        return !adapter.empty() &&
               bus_->BoolProperty(adapter, kAdapter, "Discovering").value_or(false);
    }
    // Makes new handles on every call: compare devices by address, not by pointer. Without an
    // adapter the list is empty, whereas StartDiscovery throws.
    std::vector<std::shared_ptr<Device>> GetDevices() override {
        std::vector<std::shared_ptr<Device>> devices;
        const std::string adapter = AdapterPath();
        if (adapter.empty())
            return devices;
        for (auto& path : bus_->ObjectsWith(kDevice)) {
            if (IsChildOf(path, adapter))
                devices.push_back(std::make_shared<BluezDevice>(bus_, adapter, path));
        }
        return devices;
    }
    std::shared_ptr<Device> GetDevice(const std::string& address) override {
        for (auto& device : GetDevices()) {
            // The comparison is exact, so the address must be spelled as BlueZ reports it, upper
            // case included.
            if (device->Address() == address)
                return device;
        }
        return nullptr;
    }
    void SetDeviceHandler(DeviceHandler handler) override {
        // An empty handler has to be passed on as null: wrapped in the lambda below it would look
        // set, and calling it would throw.
        if (!handler) {
            bus_->SetDeviceHandler(nullptr);
            return;
        }
        // The bus keeps this handler, so a shared pointer in it would form a cycle that keeps the
        // bus alive for good. Weak, it also copes with a last delivery after the bus is gone.
        std::weak_ptr<BluezBus> weakBus = bus_;
        bus_->SetDeviceHandler(
            [handler = std::move(handler), weakBus](const std::string& path, DeviceEvent::Kind kind,
                                                    const std::vector<std::string>& changed) {
                DeviceEvent event{kind, AddressOf(weakBus, path), changed};
                handler(event);
            });
    }

    void SetAdapterHandler(AdapterHandler handler) override {
        if (!handler) {
            bus_->SetAdapterHandler(nullptr);
            return;
        }
        // The bus keeps the handler, so it may use the bus; the last value told is its own.
        auto told = std::make_shared<bool>(IsAvailable());
        bus_->SetAdapterHandler(
            [handler = std::move(handler), bus = bus_.get(), adapterName = adapterName_, told] {
                const bool available = AdapterAvailable(*bus, adapterName);
                // Other adapter properties, such as Discovering, bring the handler here too; only
                // a flip is passed on. After a power-off has reported false, removing the adapter
                // reports nothing more.
                if (available != *told) {
                    *told = available;
                    handler(available);
                }
            });
    }

private:
    // An empty name takes the first adapter in path order; a name such as hci1 matches only
    // /org/bluez/hci1, with no fallback to another. The path is looked up afresh for each use, so
    // an adapter that returns is found again.
    static std::string AdapterPath(const BluezBus& bus, const std::string& adapterName) {
        for (auto& path : bus.ObjectsWith(kAdapter)) {
            if (adapterName.empty() || path == "/org/bluez/" + adapterName)
                return path;
        }
        return {};
    }
    // An adapter that is present but switched off, or has no known Powered value, counts as
    // unavailable.
    static bool AdapterAvailable(const BluezBus& bus, const std::string& adapterName) {
        const std::string adapter = AdapterPath(bus, adapterName);
        return !adapter.empty() && bus.BoolProperty(adapter, kAdapter, "Powered").value_or(false);
    }

    // BlueZ names devices dev_AA_BB_..., which also covers removed devices whose mirror is gone.
    static std::string AddressOf(const std::weak_ptr<BluezBus>& weakBus, const std::string& path) {
        if (auto bus = weakBus.lock()) {
            if (auto address = bus->StringProperty(path, kDevice, "Address"))
                return *address;
        }
        const auto slash = path.rfind("/dev_");
        if (slash == std::string::npos)
            return {};
        // Skips the five characters of "/dev_": /org/bluez/hci0/dev_F0_11_22_33_44_55 leaves
        // F0_11_22_33_44_55, which becomes F0:11:22:33:44:55.
        std::string address = path.substr(slash + 5);
        std::replace(address.begin(), address.end(), '_', ':');
        return address;
    }

    std::string AdapterPath() const { return AdapterPath(*bus_, adapterName_); }
    // For actions that cannot go ahead without an adapter; queries use AdapterPath and treat an
    // empty path as a normal answer.
    std::string RequireAdapter() const {
        std::string path = AdapterPath();
        if (path.empty())
            VORN_THROW(BleException, "no Bluetooth adapter");
        return path;
    }

    std::string adapterName_;
    std::shared_ptr<BluezBus> bus_;
};

}  // namespace

// Does not return null: a failure to open the bus reaches the caller as a BleException.
std::shared_ptr<Central> CreateBluezCentral(const CentralOptions& options) {
    return std::make_shared<BluezCentral>(options);
}

}  // namespace Vorn::Ble
