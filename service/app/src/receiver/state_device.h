#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "libs/common/object/object.h"
#include "libs/common/receiver/typed_receivers.h"
#include "receiver/listener_worker.h"
#include "receiver/transport_links.h"

namespace libs {
namespace common {
namespace pen {
class PenConnection;
}
}  // namespace common
}  // namespace libs

namespace app {
namespace receiver {

// Device kinds, the argument of Start and Stop.
constexpr int kDeviceBle = 1;
constexpr int kDeviceDongle = 2;

// Which devices may carry the pen, and whether and how the pen is connected. The switcher keeps
// one current state and replaces it as devices come and go.
class StateDevice : public std::enable_shared_from_this<StateDevice> {
public:
    using StateCallback = std::function<void(const std::weak_ptr<StateDevice>&)>;

    StateDevice(std::weak_ptr<DongleLink> dongle, std::weak_ptr<BleLink> ble);
    StateDevice(const StateDevice&) = delete;
    StateDevice& operator=(const StateDevice&) = delete;
    virtual ~StateDevice();

    // The pen's link and model as in its connection reply (0, 1 dongle; 2, 3 BLE); -1 before any.
    virtual int GetFrom() const = 0;
    virtual bool IsEnabled() const = 0;
    virtual bool Start(int deviceKind) = 0;
    // Stops the kind's listener; when the pen was connected over that kind, the state becomes
    // disconnected and the state callback runs once.
    virtual void Stop(int deviceKind);

    bool IsConnected() const { return connected_; }
    void SetStateCallback(StateCallback callback);
    // A replaced state stops acting on its own: listener changes it had queued are dropped.
    void Retire() { retired_ = true; }

protected:
    void NotifyStateChanged();
    // True for the BLE link (from 2 or 3).
    static bool IsBleLink(int from) { return from == 2 || from == 3; }

    std::weak_ptr<DongleLink> dongle_;
    std::weak_ptr<BleLink> ble_;
    std::atomic<bool> connected_{false};
    std::atomic<int> from_{-1};
    std::atomic<bool> retired_{false};
    // Held while a change of `connected` is made and pushed, so each change pushes once, in order.
    std::mutex changeMutex_;

private:
    std::mutex callbackMutex_;
    StateCallback callback_;
};

// No device can carry the pen: nothing listens.
class StateDeviceDisable : public StateDevice {
public:
    using StateDevice::StateDevice;
    int GetFrom() const override { return -1; }
    bool IsEnabled() const override { return false; }
    bool Start(int deviceKind) override { return false; }
};

// A device can carry the pen: the listeners run, and the state follows the pen's connection
// replies through a pen receiver of its own, registered in both transports.
class StateDeviceEnable : public StateDevice {
public:
    // Listener changes asked for by a reply run on the worker.
    static std::shared_ptr<StateDeviceEnable> Create(std::weak_ptr<DongleLink> dongle,
                                                     std::weak_ptr<BleLink> ble,
                                                     std::shared_ptr<ListenerWorker> worker);

    int GetFrom() const override { return from_; }
    bool IsEnabled() const override { return true; }
    bool Start(int deviceKind) override;

    // The state's receiver callback: follows connection replies.
    void OnRecvData(const std::shared_ptr<libs::common::object::Object>& object);

private:
    StateDeviceEnable(std::weak_ptr<DongleLink> dongle, std::weak_ptr<BleLink> ble,
                      std::shared_ptr<ListenerWorker> worker);

    bool StartDongleListen();
    bool StartBLEListen();
    bool QueryDongleConnection();
    void ChangeReceiver(const libs::common::pen::PenConnection& reply);
    // Queues a listener change; it is dropped when the state is retired or gone by then.
    void PostListenerChange(void (StateDeviceEnable::*change)());
    void StopDongleFromReply();
    void StartDongleFromReply();
    void StopBleFromReply();
    void StartBleFromReply();

    std::shared_ptr<libs::common::receiver::ReceiverPen> receiver_;
    std::shared_ptr<ListenerWorker> worker_;
};

}  // namespace receiver
}  // namespace app
