/*
 * Chooses between the dongle and BLE listeners by replacing or driving one current StateDevice.
 * Initialize copies the receivers into both links and OnInitialized installs the first state;
 * after that, USB arrivals and removals start, stop or swap listeners under deviceMutex_. A pen
 * change travels the other way: the state's callback reaches HandlePenConnection, which pushes it
 * to the local clients and, on a disconnect, runs the disconnect callbacks. Stop installs a
 * disabled state before it ends the worker on which states queue their listener changes. The
 * object must be owned by a shared_ptr, because its callbacks hold it through weak_from_this.
 */
#include "receiver/receiver_switcher.h"

#include <exception>

#include "common/pen_link_log.h"

namespace app {
namespace receiver {

namespace {

using libs::common::receiver::Receiver;

// Receivers are looked up kind by kind, so one registered under a kind missing from this list is
// not copied to the transports.
constexpr Receiver::Type kAllKinds[] = {Receiver::Type::None, Receiver::Type::Heartbeat,
                                        Receiver::Type::Pen,  Receiver::Type::Voice,
                                        Receiver::Type::Dfu,  Receiver::Type::Button};

}  // namespace

// An enabled state keeps its link number after the pen has gone, so a pen lost on from 2 gives
// {"from":2,"state":"disconnect"}; a disabled state gives -1.
std::string ConnectStateData(const StateDevice& state) {
    return "{\"from\":" + std::to_string(state.GetFrom()) + ",\"state\":\"" +
           (state.IsConnected() ? "connect" : "disconnect") + "\"}";
}

ReceiverSwitcher::ReceiverSwitcher(std::shared_ptr<DongleLink> dongle, std::shared_ptr<BleLink> ble,
                                   std::shared_ptr<LocalInterface> local, NotifyLookup notifyLookup)
    : dongle_(std::move(dongle)),
      ble_(std::move(ble)),
      local_(std::move(local)),
      notifyLookup_(std::move(notifyLookup)),
      worker_(std::make_shared<ListenerWorker>()) {}

ReceiverSwitcher::~ReceiverSwitcher() {
    // Enabled states share the worker, so releasing worker_ alone might not end its thread.
    worker_->Stop();
}

std::shared_ptr<libs::common::sender::Sender> ReceiverSwitcher::MakeDongleSender() {
    return dongle_->MakeSender();
}

std::shared_ptr<libs::common::sender::Sender> ReceiverSwitcher::MakeBleSender() {
    return ble_->MakeSender();
}

std::shared_ptr<StateDevice> ReceiverSwitcher::CurrentState() {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return state_;
}

void ReceiverSwitcher::AddDisconnectCallback(std::function<void()> callback) {
    std::lock_guard<std::mutex> lock(disconnectMutex_);
    disconnectCallbacks_.push_back(std::move(callback));
}

bool ReceiverSwitcher::Initialize(Vorn::Configuration&) {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    CopyReceivers();
    std::weak_ptr<ReceiverSwitcher> weak = weak_from_this();
    local_->AddOpenCallback([weak] {
        if (auto self = weak.lock()) {
            if (auto state = self->CurrentState()) {
                self->NotifyConnectState(state);
            }
        }
    });
    return true;
}

// The receivers belong to the subsystems added after this one: a reader started while they are
// still being initialised would hand them pen data while their Initialize sets them up.
void ReceiverSwitcher::OnInitialized() {
    // Held until the first state is installed, so a device event from another thread waits and
    // then finds a current state.
    std::lock_guard<std::mutex> lock(deviceMutex_);
    std::weak_ptr<ReceiverSwitcher> weak = weak_from_this();
    if (Vorn::SystemNotify* notify = notifyLookup_ ? notifyLookup_() : nullptr) {
        // The callbacks stay registered after this subsystem is gone, so they hold it weakly.
        notify->AddDeviceInsertCallback([weak](const std::vector<std::string>& paths) {
            if (auto self = weak.lock()) {
                self->HandleDeviceInsert(paths);
            }
        });
        notify->AddDeviceRemoveCallback([weak](const std::vector<std::string>& paths) {
            if (auto self = weak.lock()) {
                self->HandleDeviceRemove(paths);
            }
        });
    } else {
        PEN_LINK_LOG(2) << "No device notifications: dongle arrivals and removals go unnoticed.";
    }
    dongle_->ProbeAndInstall();
    ChangeDeviceState(dongle_->HasDongle() || IsBleAvailable() ? NewEnabledState()
                                                               : NewDisabledState());
}

void ReceiverSwitcher::Stop() {
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        // Set under the lock the device handlers take: a handler either finishes first or sees it
        // and returns.
        stopped_ = true;
        ChangeDeviceState(NewDisabledState());
    }
    worker_->Stop();
}

void ReceiverSwitcher::CopyReceivers() {
    for (Receiver::Type kind : kAllKinds) {
        for (const auto& receiver : ReceiversOf(kind)) {
            dongle_->AddReceiver(kind, receiver);
            ble_->AddReceiver(kind, receiver);
        }
    }
}

std::shared_ptr<StateDevice> ReceiverSwitcher::NewEnabledState() {
    return StateDeviceEnable::Create(dongle_, ble_, worker_);
}

std::shared_ptr<StateDevice> ReceiverSwitcher::NewDisabledState() {
    return std::make_shared<StateDeviceDisable>(dongle_, ble_);
}

// The caller holds deviceMutex_, so the state read here is still the current one when it is
// replaced below.
void ReceiverSwitcher::ChangeDeviceState(const std::shared_ptr<StateDevice>& state) {
    std::weak_ptr<ReceiverSwitcher> weak = weak_from_this();
    state->SetStateCallback([weak](const std::weak_ptr<StateDevice>& changed) {
        if (auto self = weak.lock()) {
            self->HandlePenConnection(changed);
        }
    });
    auto current = CurrentState();
    if (state->IsEnabled()) {
        state->Start(kDeviceDongle);
        state->Start(kDeviceBle);
    } else {
        // The outgoing state knows whether the pen is connected, so stopping through it pushes the
        // disconnect: with from 1, Stop(kDeviceDongle) clears the connection and notifies once.
        // With no current state yet, the new one stops the links and has nothing to push.
        const auto& stopping = current ? current : state;
        stopping->Stop(kDeviceDongle);
        stopping->Stop(kDeviceBle);
    }
    {
        // Locked for the swap alone, so CurrentState does not wait while listeners start or stop.
        std::lock_guard<std::mutex> lock(stateMutex_);
        state_ = state;
    }
    if (current) {
        current->Retire();
    }
}

bool ReceiverSwitcher::IsBleAvailable() {
    return ble_->IsSupported() && ble_->IsAvailable();
}

std::optional<int> ReceiverSwitcher::FindDongleKind(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (auto kind = dongle_->KindOfPath(path)) {
            return kind;
        }
    }
    return std::nullopt;
}

void ReceiverSwitcher::HandleDeviceInsert(const std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    if (stopped_) {
        return;
    }
    bool dongleAdded = false;
    if (auto kind = FindDongleKind(paths); kind && !dongle_->HasDongle()) {
        dongle_->Install(*kind);
        dongleAdded = true;
    }
    const bool bleAvailable = !ble_->HasConnectedDevice() && IsBleAvailable();
    PEN_LINK_LOG(1) << "Query BLE CONNECTION";
    ble_->QueryConnection();
    // With both listeners stopped, a fresh enabled state starts both links. Otherwise the current
    // state stays, and with it a pen connected through it.
    if (dongle_->IsStopped() && ble_->IsStopped()) {
        ChangeDeviceState(NewEnabledState());
        return;
    }
    auto state = CurrentState();
    if (dongleAdded) {
        state->Start(kDeviceDongle);
    }
    if (bleAvailable) {
        state->Start(kDeviceBle);
    }
}

void ReceiverSwitcher::HandleDeviceRemove(const std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    if (stopped_) {
        return;
    }
    const auto kind = FindDongleKind(paths);
    const auto installed = dongle_->InstalledKind();
    // A dongle of another model does not count: with model 1 installed, a path of model 0 gives
    // false, and BLE availability alone decides below.
    const bool ours = kind && installed && *kind == *installed;
    PEN_LINK_LOG(1) << "Query BLE CONNECTION";
    ble_->QueryConnection();
    const bool bleAvailable = IsBleAvailable();
    auto state = CurrentState();
    if (ours && !bleAvailable) {
        ChangeDeviceState(NewDisabledState());
    } else if (ours) {
        // Stop comes first because Start does nothing while the pen counts as connected: with from
        // 0, Stop clears the connection and Start(kDeviceBle) can then listen.
        state->Stop(kDeviceDongle);
        state->Start(kDeviceBle);
    } else if (!bleAvailable) {
        state->Stop(kDeviceBle);
        state->Start(kDeviceDongle);
    }
}

// Runs inside NotifyStateChanged with the state's changeMutex_ held. A disconnect callback must
// not call Stop on that state from this thread, as the mutex is not recursive.
void ReceiverSwitcher::HandlePenConnection(const std::weak_ptr<StateDevice>& state) {
    if (auto alive = state.lock()) {
        PEN_LINK_LOG(1) << "Connected : " << (alive->IsConnected() ? "true" : "false")
                        << " from : " << alive->GetFrom();
        NotifyConnectState(alive);
        if (!alive->IsConnected()) {
            NotifyDisconnected();
        }
    }
}

void ReceiverSwitcher::NotifyDisconnected() {
    std::vector<std::function<void()>> callbacks;
    {
        std::lock_guard<std::mutex> lock(disconnectMutex_);
        // The callbacks run from a copy, outside disconnectMutex_, so one of them may add another;
        // the new one is first called at the next disconnect.
        callbacks = disconnectCallbacks_;
    }
    for (const auto& callback : callbacks) {
        try {
            callback();
        } catch (const std::exception& error) {
            // The reading thread that noticed the end carries on; the other callbacks still run.
            PEN_LINK_LOG(3) << "a disconnection callback failed: " << error.what();
        }
    }
}

void ReceiverSwitcher::NotifyConnectState(const std::weak_ptr<StateDevice>& state) {
    auto alive = state.lock();
    if (!alive) {
        return;
    }
    const std::string data = ConnectStateData(*alive);
    local_->Push("/connectState", data);
    PEN_LINK_LOG(1) << "connect state: " << data;
}

}  // namespace receiver
}  // namespace app
