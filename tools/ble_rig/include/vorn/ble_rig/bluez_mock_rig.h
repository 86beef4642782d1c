#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

namespace Vorn::BleRig {

// A private system bus (dbus-daemon in a temporary folder) with a mocked BlueZ on it. The
// constructor starts both and points DBUS_SYSTEM_BUS_ADDRESS of this process at the bus; the
// destructor stops them and restores the variable. Throws std::runtime_error when they do not come
// up.
class BluezMockRig {
public:
    BluezMockRig();
    ~BluezMockRig();
    BluezMockRig(const BluezMockRig&) = delete;
    BluezMockRig& operator=(const BluezMockRig&) = delete;

    void AddAdapter(const std::string& name = "hci0");
    // Removes the adapter with all its devices, as when the dongle is pulled out.
    void RemoveAdapter(const std::string& name = "hci0");
    // Adds a pen with the GATT services and characteristics of the real pen, except the service or
    // characteristic UUIDs in omitted. Returns the device's object path.
    std::string AddPen(const std::string& address, const std::string& name,
                       const std::vector<std::string>& omitted = {},
                       const std::string& adapter = "hci0");
    // Sets a characteristic's value, which notifies subscribers and is what a read returns.
    void SetValue(const std::string& characteristicPath, const std::string& hex);
    // The writes a characteristic received, oldest first, as "hex type" ("request" or "command").
    std::vector<std::string> Writes(const std::string& characteristicPath);

    // Object paths of the pen's characteristics below a device path made by AddPen.
    static std::string AudioPath(const std::string& device) {
        return device + "/service0001/char0002";
    }
    static std::string BatteryPath(const std::string& device) {
        return device + "/service0004/char0005";
    }
    static std::string DfuControlPath(const std::string& device) {
        return device + "/service0007/char0008";
    }
    static std::string DfuPacketPath(const std::string& device) {
        return device + "/service0007/char0009";
    }
    static std::string GeneralControlPath(const std::string& device) {
        return device + "/service000a/char000b";
    }

private:
    std::string Control(const std::vector<std::string>& args);

    std::string folder_;
    std::string address_;
    std::string savedAddress_;
    bool hadAddress_ = false;
    pid_t daemon_ = -1;
    pid_t bluez_ = -1;
};

}  // namespace Vorn::BleRig
