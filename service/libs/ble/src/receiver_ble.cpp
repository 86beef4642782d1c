/*
 * Moves payloads from the device service to the receivers through a channel, so that dispatching
 * happens on a worker thread and not on the thread that delivered the data. Starting opens the
 * channel, then the service, then the worker; stopping takes down the service, closes the channel
 * and ends the worker. Both run under listenLock_, while stopped_ makes repeated calls harmless.
 * Sending bypasses the channel and writes straight to the service.
 */
#include "libs/ble/receiver_ble.h"

#include <exception>

#include "vorn/application/log_hook.h"

namespace libs {
namespace bluetooth {

ReceiverBle::ReceiverBle(std::shared_ptr<BleDeviceService> service)
    : service_(std::move(service)), channel_(std::make_shared<ResponseChannel>()) {
    if (service_) {
        // The callback holds the channel weakly, so a payload that comes after the receiver is
        // gone finds no channel and is dropped.
        std::weak_ptr<ResponseChannel> channel = channel_;
        service_->SetDataCallback(
            [channel](const std::uint8_t* data, std::size_t length, ReceiverType type) {
                if (auto alive = channel.lock()) {
                    alive->Push(data, length, type);
                }
            });
    }
}

ReceiverBle::~ReceiverBle() {
    StopListen();
}

void ReceiverBle::Receiving(const std::uint8_t* data, std::size_t length, Type type) {
    channel_->Push(data, length, type);
}

bool ReceiverBle::StartListen() {
    std::lock_guard<std::mutex> lock(listenLock_);
    // A false old value means listening is already on, which counts as success.
    if (!stopped_.exchange(false)) {
        return true;
    }
    // Open first: starting the service may already report a connected pen.
    channel_->Open();
    if (!service_ || !service_->Start()) {
        channel_->Close();
        channel_->Clear();
        stopped_ = true;
        return false;
    }
    try {
        worker_.Start("BLE Response message");
    } catch (const std::exception& e) {
        VORN_HOOK_LOG("libs::bluetooth::ReceiverBle::StartListen", Vorn::LogError)
            << "no worker thread: " << e.what();
        // Unlike the failure above, the service is already running here and has to be stopped as
        // well.
        service_->Stop();
        channel_->Close();
        channel_->Clear();
        stopped_ = true;
        return false;
    }
    worker_.Post([this] { WorkerLoop(); });
    return true;
}

void ReceiverBle::StopListen() {
    std::lock_guard<std::mutex> lock(listenLock_);
    if (stopped_.exchange(true)) {
        return;
    }
    if (service_) {
        service_->Stop();
    }
    // Closing must come before stopping the worker: WorkerLoop occupies it until IsClosed() turns
    // true, and the close also wakes it from its wait.
    channel_->Close();
    worker_.Stop();
    // The worker has ended, so this thread is the only consumer now.
    channel_->Clear();
}

void ReceiverBle::WorkerLoop() {
    while (!channel_->IsClosed()) {
        channel_->WaitFor(idleWait_);
        // Everything waiting is handed on at each wake-up, so a burst never fills the queue while
        // the worker sleeps.
        while (!channel_->IsClosed()) {
            // Null means nothing is ready to take, so the loop goes back to waiting.
            auto message = channel_->Take();
            if (!message) {
                break;
            }
            DispatchMessage(*message);
        }
    }
    VORN_HOOK_LOG("libs::bluetooth::ReceiverBle::WorkerLoop", Vorn::LogInfo) << "Channel cancel";
}

void ReceiverBle::DispatchMessage(const ResponseMessage& message) {
    // A receiver that throws loses its payload, not the worker.
    try {
        Dispatch(message.type, message.bytes.data(), message.bytes.size());
    } catch (const std::exception& e) {
        VORN_HOOK_LOG("libs::bluetooth::ReceiverBle::WorkerLoop", Vorn::LogFailure)
            << "a receiver failed on a payload: " << e.what();
    } catch (...) {
        VORN_HOOK_LOG("libs::bluetooth::ReceiverBle::WorkerLoop", Vorn::LogFailure)
            << "a receiver failed on a payload";
    }
}

bool SenderBLE::Send(const std::shared_ptr<common::object::Object>& object) {
    return object && service_ && service_->IsAvailable() && service_->Write(object);
}

}  // namespace bluetooth
}  // namespace libs
