#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "libs/common/receiver/observer.h"
#include "receiver/listener_worker.h"
#include "receiver/local_interface.h"
#include "receiver/state_device.h"
#include "receiver/transport_links.h"
#include "vorn/component/system_notify.h"
#include "vorn/subsystem/subsystem.h"

namespace app {
namespace receiver {

// Decides which transport listens for the pen: it follows USB arrivals and removals, keeps the
// current device state (which starts and stops the listeners) and pushes "/connectState" whenever
// the pen connects or disconnects. The service's receivers register in its observer and are
// copied into both transports when it initialises.
class ReceiverSwitcher : public Vorn::Subsystem,
                         public libs::common::receiver::Observer,
                         public std::enable_shared_from_this<ReceiverSwitcher> {
public:
    // The notification object of the SystemNotifySystem component; null when there is none.
    using NotifyLookup = std::function<Vorn::SystemNotify*()>;

    ReceiverSwitcher(std::shared_ptr<DongleLink> dongle, std::shared_ptr<BleLink> ble,
                     std::shared_ptr<LocalInterface> local, NotifyLookup notifyLookup);
    ~ReceiverSwitcher() override;

    // Senders on the transports, for the subsystems that talk to the pen; empty when the
    // transport has no device.
    std::shared_ptr<libs::common::sender::Sender> MakeDongleSender();
    std::shared_ptr<libs::common::sender::Sender> MakeBleSender();

    std::shared_ptr<LocalInterface> GetLocalInterface() const { return local_; }
    // Waits until the listener starts and stops that pen replies asked for so far are made.
    void FlushListenerChanges() { worker_->Flush(); }
    // The current device state; empty until every subsystem is initialised.
    std::shared_ptr<StateDevice> CurrentState();
    // Called each time the pen's connection ends (its link dropped, its dongle pulled, the
    // service stopping), on the thread that noticed it. Added before the subsystem initialises.
    void AddDisconnectCallback(std::function<void()> callback);

protected:
    bool Initialize(Vorn::Configuration& configuration) override;
    // Once every subsystem is initialised: follows device events and starts the listeners.
    void OnInitialized() override;
    void Uninitialize() override {}
    void Start() override {}
    // Installs a disabled state (pushing "disconnect" when the pen was connected) and ends the
    // listener worker.
    void Stop() override;

private:
    void CopyReceivers();
    void ChangeDeviceState(const std::shared_ptr<StateDevice>& state);
    std::shared_ptr<StateDevice> NewEnabledState();
    std::shared_ptr<StateDevice> NewDisabledState();
    bool IsBleAvailable();
    std::optional<int> FindDongleKind(const std::vector<std::string>& paths);
    void HandleDeviceInsert(const std::vector<std::string>& paths);
    void HandleDeviceRemove(const std::vector<std::string>& paths);
    void HandlePenConnection(const std::weak_ptr<StateDevice>& state);
    void NotifyConnectState(const std::weak_ptr<StateDevice>& state);
    void NotifyDisconnected();

    std::shared_ptr<DongleLink> dongle_;
    std::shared_ptr<BleLink> ble_;
    std::shared_ptr<LocalInterface> local_;
    NotifyLookup notifyLookup_;
    std::shared_ptr<ListenerWorker> worker_;

    // Device events, OnInitialized and Stop change the state one at a time.
    std::mutex deviceMutex_;
    // Set by Stop: device events that arrive later start nothing.
    bool stopped_ = false;
    std::mutex stateMutex_;
    std::shared_ptr<StateDevice> state_;
    std::mutex disconnectMutex_;
    std::vector<std::function<void()>> disconnectCallbacks_;
};

// The "/connectState" data of a state: {"from":F,"state":"connect"|"disconnect"}.
std::string ConnectStateData(const StateDevice& state);

}  // namespace receiver
}  // namespace app
