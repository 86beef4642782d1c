/*
 * Turns udev's add and remove events into arrivals and removals that carry device paths. Start
 * sets up the monitor, notes the paths of the devices already present and then lets the watch
 * thread call ReadOne for each readable event. The noted paths matter because a removed device's
 * attributes are gone by the time its event is read. Stop ends the thread before the udev objects
 * are released.
 */
#include "udev_device_event_source.h"

#include <libudev.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "fd_watch_thread.h"
#include "vorn/application/log_hook.h"
#include "vorn/system_notify/device_path.h"

namespace Vorn {

namespace {

// libudev returns null for a missing value, from which a std::string must not be built.
std::string Text(const char* value) {
    return value ? value : "";
}

// Sysfs writes these ids as hex without a prefix, so "5d2e" gives 0x5D2E. A missing or empty
// attribute gives nothing, which callers tell apart from a real 0.
std::optional<std::uint16_t> HexAttribute(udev_device* device, const char* name) {
    const std::string text = Text(udev_device_get_sysattr_value(device, name));
    if (text.empty()) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(std::strtoul(text.c_str(), nullptr, 16));
}

// Prefers the sysfs attributes. The PRODUCT property is the fallback because it travels with the
// event itself and can still be read after the device is gone.
std::optional<UsbIds> IdsOfUsbDevice(udev_device* usbDevice) {
    const auto vendor = HexAttribute(usbDevice, "idVendor");
    const auto product = HexAttribute(usbDevice, "idProduct");
    if (vendor && product) {
        UsbIds ids;
        ids.vendorId = *vendor;
        ids.productId = *product;
        return ids;
    }
    return ParseUsbProductProperty(Text(udev_device_get_property_value(usbDevice, "PRODUCT")));
}

// The path of a hidraw node (through its USB interface), of a whole USB device, or of a Bluetooth
// adapter or link (a pen's connection over Bluetooth LE); empty for other devices.
std::optional<std::string> PathOfDevice(udev_device* device) {
    const std::string subsystem = Text(udev_device_get_subsystem(device));
    const std::string instance = Text(udev_device_get_syspath(device));
    if (subsystem == "bluetooth") {
        return instance;
    }
    if (subsystem == "usb") {
        auto ids = IdsOfUsbDevice(device);
        return ids ? std::optional<std::string>(MakeUsbDevicePath(*ids, instance)) : std::nullopt;
    }
    // Both parents are borrowed from the child device and must not be unreferenced here. A hidraw
    // node without USB parents, such as one of a Bluetooth device, gets no path.
    udev_device* usbInterface =
        udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_interface");
    udev_device* usbDevice =
        udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
    if (!usbInterface || !usbDevice) {
        return std::nullopt;
    }
    auto ids = IdsOfUsbDevice(usbDevice);
    const auto interfaceNumber = HexAttribute(usbInterface, "bInterfaceNumber");
    if (!ids) {
        return std::nullopt;
    }
    // Without an interface number the path simply lacks its "mi_" part, as for a whole device.
    if (interfaceNumber) {
        ids->interfaceNumber = *interfaceNumber;
    }
    return MakeUsbDevicePath(*ids, instance);
}

class UdevDeviceEventSource : public DeviceEventSource {
public:
    ~UdevDeviceEventSource() override { Stop(); }

    bool Start(const DeviceEventSink& sink) override {
        // A second Start without a Stop is refused, as it would replace the monitor the watch
        // thread reads.
        if (monitor_) {
            return false;
        }
        udev_ = udev_new();
        // The "udev" group sends events after udev has processed its rules; the "kernel" group
        // would send them earlier, perhaps before the node is ready.
        monitor_ = udev_ ? udev_monitor_new_from_netlink(udev_, "udev") : nullptr;
        // The matches add up: an event passes when any one fits. Receiving is enabled before the
        // present devices are listed, so a device plugged in meanwhile waits in the monitor's
        // queue instead of being missed.
        if (!monitor_ ||
            udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
            udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", "usb_device") < 0 ||
            udev_monitor_filter_add_match_subsystem_devtype(monitor_, "bluetooth", nullptr) < 0 ||
            udev_monitor_enable_receiving(monitor_) < 0) {
            VORN_HOOK_LOG("Vorn::UdevDeviceEventSource::Start", LogError)
                << "cannot watch udev device events";
            Release();
            return false;
        }
        // Removed devices can no longer be asked for their ids, so every present one is noted.
        RememberPresentDevices();
        const int fd = udev_monitor_get_fd(monitor_);
        // The thread starts last, once known_ is filled; from here until Stop only ReadOne touches
        // the map, so it needs no lock.
        if (!watch_.Start("SystemNotify-udev", fd, [this, sink] { ReadOne(sink); })) {
            Release();
            return false;
        }
        return true;
    }

    void Stop() override {
        // The watch must end first, since its thread uses the monitor and known_ that Release
        // takes away.
        watch_.Stop();
        Release();
    }

private:
    // Notes devices without reporting them, so Start sends no arrivals for what is already plugged
    // in. Bluetooth is left out: its path is the syspath, which the removal event carries anyway.
    void RememberPresentDevices() {
        udev_enumerate* enumeration = udev_enumerate_new(udev_);
        if (!enumeration) {
            return;
        }
        udev_enumerate_add_match_subsystem(enumeration, "hidraw");
        udev_enumerate_add_match_subsystem(enumeration, "usb");
        udev_enumerate_scan_devices(enumeration);
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration)) {
            udev_device* device =
                udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
            if (device) {
                const std::string devtype = Text(udev_device_get_devtype(device));
                const std::string subsystem = Text(udev_device_get_subsystem(device));
                // The "usb" match also lists interfaces; only whole devices are kept, as in the
                // monitor's filter.
                if (subsystem == "hidraw" || devtype == "usb_device") {
                    if (auto path = PathOfDevice(device)) {
                        known_[Text(udev_device_get_syspath(device))] = *path;
                    }
                }
                udev_device_unref(device);
            }
        }
        udev_enumerate_unref(enumeration);
    }

    void ReadOne(const DeviceEventSink& sink) {
        udev_device* device = udev_monitor_receive_device(monitor_);
        // A readable descriptor does not promise a device, for instance when the filter drops the
        // message.
        if (!device) {
            return;
        }
        const std::string action = Text(udev_device_get_action(device));
        const std::string syspath = Text(udev_device_get_syspath(device));
        std::optional<DeviceEvent> event;
        // Other actions, such as "bind" or "change", report nothing, so plugging in a device is
        // not told twice.
        if (action == "add") {
            if (auto path = PathOfDevice(device)) {
                known_[syspath] = *path;
                event = DeviceEvent{DeviceAction::Arrival, {*path}};
            }
        } else if (action == "remove") {
            // The noted path makes the removal match its arrival exactly. A device never noted is
            // asked through what its event still carries, and is dropped if that gives no path.
            auto found = known_.find(syspath);
            std::optional<std::string> path;
            if (found != known_.end()) {
                path = found->second;
                known_.erase(found);
            } else {
                path = PathOfDevice(device);
            }
            if (path) {
                event = DeviceEvent{DeviceAction::Removal, {*path}};
            }
        }
        // The event holds copies of the strings, so the device can be let go before the sink runs.
        udev_device_unref(device);
        if (event) {
            sink(*event);
        }
    }

    // Also cleans up after a partly failed Start. The pointers are reset so that a repeated call
    // does nothing and Start can run again.
    void Release() {
        if (monitor_) {
            udev_monitor_unref(monitor_);
            monitor_ = nullptr;
        }
        if (udev_) {
            udev_unref(udev_);
            udev_ = nullptr;
        }
        known_.clear();
    }

    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    std::map<std::string, std::string> known_;  // syspath -> device interface path
    FdWatchThread watch_;
};

}  // namespace

std::unique_ptr<DeviceEventSource> MakeUdevDeviceEventSource() {
    return std::make_unique<UdevDeviceEventSource>();
}

}  // namespace Vorn
