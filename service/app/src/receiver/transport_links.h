#pragma once

#include <memory>
#include <optional>
#include <string>

#include "libs/common/receiver/receiver.h"
#include "libs/common/sender/sender.h"

namespace app {
namespace receiver {

// The USB dongle transport as the device states and the switcher drive it: its listener, the
// dongle installed in it and the dongle models told apart by device path.
class DongleLink {
public:
    virtual ~DongleLink();

    virtual bool IsStopped() = 0;
    // False when no dongle is installed or it cannot be opened; the listener then stays stopped.
    virtual bool StartListen() = 0;
    // Stops the listener and releases the installed dongle.
    virtual void StopListen() = 0;
    virtual bool HasDongle() = 0;
    // Looks for a plugged dongle and installs a new one of its model; false when none answers.
    virtual bool ProbeAndInstall() = 0;
    // The dongle model (0 external, 1 internal) whose pattern the device path holds.
    virtual std::optional<int> KindOfPath(const std::string& path) = 0;
    // Installs a new, closed dongle of the model.
    virtual void Install(int kind) = 0;
    // The model of the installed dongle; empty with none.
    virtual std::optional<int> InstalledKind() = 0;
    // A sender on the installed dongle; empty with none. It keeps that dongle alive.
    virtual std::shared_ptr<libs::common::sender::Sender> MakeSender() = 0;
    virtual void AddReceiver(libs::common::receiver::Receiver::Type type,
                             const std::shared_ptr<libs::common::receiver::Receiver>& receiver) = 0;
};

// The Bluetooth LE transport as the device states and the switcher drive it.
class BleLink {
public:
    virtual ~BleLink();

    virtual bool IsStopped() = 0;
    virtual bool StartListen() = 0;
    virtual void StopListen() = 0;
    // The central is usable.
    virtual bool IsSupported() = 0;
    // Bluetooth LE is switched on and can scan.
    virtual bool IsAvailable() = 0;
    virtual bool HasConnectedDevice() = 0;
    // Reports a connected pen, or a disconnection, through the receivers.
    virtual void QueryConnection() = 0;
    // A sender over the device service; empty when there is none.
    virtual std::shared_ptr<libs::common::sender::Sender> MakeSender() = 0;
    virtual void AddReceiver(libs::common::receiver::Receiver::Type type,
                             const std::shared_ptr<libs::common::receiver::Receiver>& receiver) = 0;
};

// The Bluetooth LE side while this build has no Bluetooth LE: no usable central, so it is never
// available and never listens.
std::shared_ptr<BleLink> MakeUnavailableBleLink();

}  // namespace receiver
}  // namespace app
