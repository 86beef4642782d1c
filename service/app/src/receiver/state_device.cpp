/*
 * Tracks whether and over which link the pen is connected, and keeps the listeners in line with
 * that. Connection replies enter through the receiver that Create registers in both links and
 * reach OnRecvData, which updates from_ and connected_ under changeMutex_ and calls the state
 * callback. ChangeReceiver then queues the follow-up on the worker: a connect stops the other
 * link's listener, a disconnect starts it. Start and Stop act at once on the caller's thread
 * instead. The links are held weakly, and one that is gone is skipped.
 */
#include "receiver/state_device.h"

#include "common/pen_link_log.h"
#include "libs/common/pen/pen_connection.h"
#include "libs/common/pen/pen_query.h"

namespace app {
namespace receiver {

namespace {

const char* Bool(bool value) {
    return value ? "true" : "false";
}

}  // namespace

StateDevice::StateDevice(std::weak_ptr<DongleLink> dongle, std::weak_ptr<BleLink> ble)
    : dongle_(std::move(dongle)), ble_(std::move(ble)) {}

StateDevice::~StateDevice() = default;

void StateDevice::SetStateCallback(StateCallback callback) {
    std::lock_guard<std::mutex> lock(callbackMutex_);
    callback_ = std::move(callback);
}

void StateDevice::NotifyStateChanged() {
    StateCallback callback;
    {
        std::lock_guard<std::mutex> lock(callbackMutex_);
        // Copied so that the callback runs without callbackMutex_ and may itself call
        // SetStateCallback.
        callback = callback_;
    }
    if (callback) {
        callback(weak_from_this());
    }
}

// The listener is stopped before changeMutex_ is taken: its reading thread may be waiting for that
// mutex in OnRecvData, and joining it with the mutex held would never return.
void StateDevice::Stop(int deviceKind) {
    if (deviceKind == kDeviceBle) {
        if (auto ble = ble_.lock(); ble && !ble->IsStopped()) {
            ble->StopListen();
            PEN_LINK_LOG(1) << "Stop BLE listen. BLE supported : " << Bool(ble->IsSupported())
                            << ", BLE enabled : " << Bool(ble->IsAvailable());
        }
    } else if (auto dongle = dongle_.lock(); dongle && !dongle->IsStopped()) {
        dongle->StopListen();
        PEN_LINK_LOG(1) << "Stop Dongle Listen.";
    }
    std::lock_guard<std::mutex> lock(changeMutex_);
    const int linkKind = IsBleLink(from_) ? kDeviceBle : kDeviceDongle;
    // The kinds are compared first, so stopping the unused link leaves connected_ alone. With from
    // 3, Stop(kDeviceDongle) compares 1 with 2 and pushes nothing, while Stop(kDeviceBle) clears
    // the flag and pushes once.
    if (linkKind == deviceKind && connected_.exchange(false)) {
        NotifyStateChanged();
    }
}

// Works in two steps because the receiver's callback needs a weak pointer to the state, which does
// not exist yet inside the constructor. A strong pointer would form a cycle, since the state owns
// the receiver. If a link still holds the receiver of a released state, the callback finds nothing
// to lock and returns.
std::shared_ptr<StateDeviceEnable> StateDeviceEnable::Create(
    std::weak_ptr<DongleLink> dongle, std::weak_ptr<BleLink> ble,
    std::shared_ptr<ListenerWorker> worker) {
    std::shared_ptr<StateDeviceEnable> state(
        new StateDeviceEnable(std::move(dongle), std::move(ble), std::move(worker)));
    std::weak_ptr<StateDeviceEnable> weak = state;
    state->receiver_->SetCallback(
        [weak](const std::shared_ptr<libs::common::object::Object>& object) {
            if (auto self = weak.lock()) {
                self->OnRecvData(object);
            }
        });
    const auto kind = libs::common::receiver::Receiver::Type::Pen;
    if (auto dongleLink = state->dongle_.lock()) {
        dongleLink->AddReceiver(kind, state->receiver_);
    }
    if (auto bleLink = state->ble_.lock()) {
        bleLink->AddReceiver(kind, state->receiver_);
    }
    return state;
}

StateDeviceEnable::StateDeviceEnable(std::weak_ptr<DongleLink> dongle, std::weak_ptr<BleLink> ble,
                                     std::shared_ptr<ListenerWorker> worker)
    : StateDevice(std::move(dongle), std::move(ble)),
      receiver_(std::make_shared<libs::common::receiver::ReceiverPen>()),
      worker_(std::move(worker)) {}

bool StateDeviceEnable::Start(int deviceKind) {
    // While the pen is connected no listener is started, not even for the other link, so true does
    // not prove that the requested listener runs.
    if (connected_) {
        PEN_LINK_LOG(1) << "Pen is connected. Type : " << from_;
        return true;
    }
    return deviceKind == kDeviceBle ? StartBLEListen() : StartDongleListen();
}

bool StateDeviceEnable::StartDongleListen() {
    auto dongle = dongle_.lock();
    if (!dongle) {
        return false;
    }
    if (dongle->IsStopped()) {
        const bool started = dongle->StartListen();
        PEN_LINK_LOG(1) << "Start Dongle listen. Result : " << Bool(started);
        if (!started) {
            return false;
        }
    }
    // Also asked when the listener was already running; a failed query does not change the result.
    QueryDongleConnection();
    return true;
}

bool StateDeviceEnable::QueryDongleConnection() {
    auto dongle = dongle_.lock();
    auto sender = dongle ? dongle->MakeSender() : nullptr;
    if (!sender) {
        return false;
    }
    return libs::common::pen::PenQueryConnection(sender).Query();
}

bool StateDeviceEnable::StartBLEListen() {
    auto ble = ble_.lock();
    if (!ble) {
        return false;
    }
    if (!ble->IsStopped()) {
        return true;
    }
    const bool started = ble->StartListen();
    PEN_LINK_LOG(1) << "Start BLE listen. Result : " << Bool(started)
                    << " BLE support : " << Bool(ble->IsSupported())
                    << ", BLE enabled : " << Bool(ble->IsAvailable());
    return started;
}

void StateDeviceEnable::OnRecvData(const std::shared_ptr<libs::common::object::Object>& object) {
    // The type is tested here because the static_cast below does not check it.
    if (!object || object->GetType() != libs::common::object::kPenConnection) {
        return;
    }
    const auto& reply = static_cast<const libs::common::pen::PenConnection&>(*object);
    PEN_LINK_LOG(0) << "Recv data. State : " << reply.state() << ", from : " << reply.from();
    {
        // Both readers may report at once: the test and the change are one step.
        std::lock_guard<std::mutex> lock(changeMutex_);
        const bool connectedReply = reply.state() == libs::common::pen::PenConnection::kConnected;
        if (connectedReply && !connected_) {
            // Stored before connected_, since Start and ChangeReceiver read both without the
            // mutex: whoever sees the new true also finds its link.
            from_ = reply.from();
            connected_ = true;
            NotifyStateChanged();
        } else if (!connectedReply && connected_ && reply.from() == from_) {
            // The source must match exactly, not just the link: with from_ 2, a disconnect from 0
            // or from 3 leaves the pen connected.
            connected_ = false;
            NotifyStateChanged();
        }
    }
    ChangeReceiver(reply);
}

// Decides by connected_ as just updated. A connect from 2 stops the dongle and a disconnect from 2
// starts it; a disconnect from 0 with no pen connected starts BLE.
void StateDeviceEnable::ChangeReceiver(const libs::common::pen::PenConnection& reply) {
    const bool replyOnBle = IsBleLink(reply.from());
    if (connected_ && replyOnBle != IsBleLink(from_)) {
        // The pen is in use on the other link: a reply about this one changes no listener.
        PEN_LINK_LOG(1) << "Reply from the link not in use (from " << reply.from()
                        << "), listeners unchanged.";
        return;
    }
    if (replyOnBle) {
        if (dongle_.expired()) {
            return;
        }
        if (connected_) {
            PEN_LINK_LOG(1) << "BLE connected, stop dongle listen.";
            PostListenerChange(&StateDeviceEnable::StopDongleFromReply);
        } else {
            PEN_LINK_LOG(1) << "BLE disconnected, start dongle listen.";
            PostListenerChange(&StateDeviceEnable::StartDongleFromReply);
        }
        return;
    }
    auto ble = ble_.lock();
    if (!ble) {
        return;
    }
    if (connected_) {
        PEN_LINK_LOG(1) << "Dongle connected, stop BLE listen. BLE support : "
                        << Bool(ble->IsSupported())
                        << ", BLE enabled : " << Bool(ble->IsAvailable());
        PostListenerChange(&StateDeviceEnable::StopBleFromReply);
    } else {
        PEN_LINK_LOG(1) << "Dongle disconnected, start BLE listen.BLE support : "
                        << Bool(ble->IsSupported())
                        << ", BLE enabled : " << Bool(ble->IsAvailable());
        PostListenerChange(&StateDeviceEnable::StartBleFromReply);
    }
}

void StateDeviceEnable::PostListenerChange(void (StateDeviceEnable::*change)()) {
    std::weak_ptr<StateDevice> weak = weak_from_this();
    worker_->Post([weak, change] {
        // The weak pointer keeps a queued task from prolonging the state's life; once locked, self
        // holds it through the change. The cast fits because the pointer was taken from a
        // StateDeviceEnable, and null stays null.
        auto self = std::static_pointer_cast<StateDeviceEnable>(weak.lock());
        if (self && !self->retired_) {
            (self.get()->*change)();
        }
    });
}

// Goes straight to the link, as the pen's connection does not change here; the stopped test lets
// repeated replies queue this more than once.
void StateDeviceEnable::StopDongleFromReply() {
    if (auto dongle = dongle_.lock(); dongle && !dongle->IsStopped()) {
        dongle->StopListen();
    }
}

void StateDeviceEnable::StartDongleFromReply() {
    auto dongle = dongle_.lock();
    if (!dongle) {
        return;
    }
    // The dongle may have stayed plugged in while the pen was on BLE; its stop released it.
    if (!dongle->HasDongle() && dongle->ProbeAndInstall()) {
        PEN_LINK_LOG(1) << "Found the plugged dongle again.";
    }
    // Reached even when the probe finds nothing; StartListen then fails and the dongle stays
    // stopped.
    StartDongleListen();
}

void StateDeviceEnable::StopBleFromReply() {
    if (auto ble = ble_.lock(); ble && !ble->IsStopped()) {
        ble->StopListen();
    }
}

void StateDeviceEnable::StartBleFromReply() {
    // Tested when the task runs, because the listener may have been started since the reply queued
    // it.
    if (auto ble = ble_.lock(); ble && ble->IsStopped()) {
        ble->StartListen();
    }
}

}  // namespace receiver
}  // namespace app
