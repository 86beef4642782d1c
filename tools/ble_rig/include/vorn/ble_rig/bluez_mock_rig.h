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

    // The bus address the rig's BlueZ is on, for a process started with its own environment.
    const std::string& Address() const { return address_; }

    void AddAdapter(const std::string& name = "hci0");
    // Removes the adapter with all its devices and their GATT objects, as when the Bluetooth
    // dongle is pulled out.
    void RemoveAdapter(const std::string& name = "hci0");
    // Switching the adapter off drops every link and ends scanning first, as BlueZ does.
    void SetPowered(bool powered, const std::string& adapter = "hci0");
    bool IsDiscovering(const std::string& adapter = "hci0");
    // Adds a pen with the GATT services and characteristics of the real pen, except the service or
    // characteristic UUIDs in omitted. Returns the device's object path.
    std::string AddPen(const std::string& address, const std::string& name,
                       const std::vector<std::string>& omitted = {},
                       const std::string& adapter = "hci0");
    // From now on pairing the pen also connects it, as BlueZ pairs a Bluetooth LE device over a
    // link that stays up (by default pairing leaves the pen unconnected).
    void ConnectOnPairing(const std::string& device);
    // Makes the device's next pairing last until ReleasePairing; PairingStarted tells when it
    // began. The mocked BlueZ answers nothing else while the pairing lasts.
    void HoldPairing(const std::string& device);
    bool PairingStarted() const;
    void ReleasePairing();
    // The pen itself brings its link up (a bonded pen coming back) or drops it (switched off, out
    // of range); BlueZ signals the change of Connected.
    void SetLinkUp(const std::string& device, bool up);
    // The pen goes out of range as a program sees it: its link drops, and the device notifier's
    // test socket at eventSocket hears the Bluetooth link go, again until the program has let the
    // pen go (stopped its battery's notifications). False when that did not happen within 20 s.
    // The rig's command "drop-link" does the same from a shell.
    bool DropLink(const std::string& device, const std::string& eventSocket);
    // The link comes up, but BlueZ has not yet discovered the pen's services (ServicesResolved
    // stays false until ResolveServices).
    void SetLinkUpUnresolved(const std::string& device);
    void ResolveServices(const std::string& device);
    // The pen advertises once: heard only while the adapter scans, as a change of its signal
    // strength. False when it went unheard.
    bool Advertise(const std::string& device);
    bool IsConnected(const std::string& device);
    bool IsPaired(const std::string& device);
    // Whether the central has notifications of the characteristic on (StartNotify without a
    // StopNotify since); the pen's link going down leaves this as it is.
    bool IsNotifying(const std::string& characteristicPath);
    // Another program on the bus sends the signal BlueZ sends for a new device.
    void ForgeDeviceAdded(const std::string& address, const std::string& name,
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
    bool Flag(const std::string& path, const std::string& interface, const std::string& name);

    std::string folder_;
    std::string address_;
    std::string savedAddress_;
    bool hadAddress_ = false;
    pid_t daemon_ = -1;
    pid_t bluez_ = -1;
};

}  // namespace Vorn::BleRig
