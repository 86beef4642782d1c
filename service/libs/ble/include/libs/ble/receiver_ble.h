#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "libs/ble/ble_device_service.h"
#include "libs/ble/response_channel.h"
#include "libs/common/receiver/observer.h"
#include "libs/common/receiver/receiver.h"
#include "libs/common/sender/sender.h"
#include "vorn/thread/advanced_thread.h"

namespace libs {
namespace bluetooth {

// Takes the payloads the device service delivers on the Bluetooth LE library's threads and hands
// them, on its own worker thread "BLE Response message", to the receivers registered for their
// kind. A slow receiver therefore never stalls the library.
class ReceiverBle : public common::receiver::Receiver, public common::receiver::Observer {
public:
    // The longest the worker sleeps between looks at the channel when no payload wakes it.
    static constexpr std::chrono::milliseconds kIdleWait{10};

    explicit ReceiverBle(std::shared_ptr<BleDeviceService> service);
    ~ReceiverBle() override;

    // The producer: copies and queues one payload. Dropped while not listening or when 15 wait.
    void Receiving(const std::uint8_t* data, std::size_t length, Type type);

    // Starts the device service and the worker; true while listening.
    bool StartListen();
    // Stops the device service and the worker; payloads still waiting are dropped.
    void StopListen();
    bool IsStopped() const { return stopped_.load(); }
    std::weak_ptr<BleDeviceService> GetDeviceService() const { return service_; }
    // Set before StartListen; a test may lengthen it to see that wake-ups alone move the queue.
    void SetIdleWait(std::chrono::milliseconds wait) { idleWait_ = wait; }

    // Payloads arrive only through Receiving.
    void Receive(const std::uint8_t*, std::size_t) override {}
    Type GetType() const override { return Type::None; }

private:
    void WorkerLoop();
    void DispatchMessage(const ResponseMessage& message);

    std::shared_ptr<BleDeviceService> service_;
    // Shared with the device service's data callback, which may outlive this receiver.
    std::shared_ptr<ResponseChannel> channel_;
    // Serialises StartListen and StopListen, so a new worker never starts before the old one ended.
    std::mutex listenLock_;
    std::atomic<bool> stopped_{true};
    std::chrono::milliseconds idleWait_{kIdleWait};
    Vorn::AdvancedThread worker_;
};

// Sends the pen's message objects over Bluetooth LE through the device service.
class SenderBLE : public common::sender::Sender {
public:
    explicit SenderBLE(std::shared_ptr<BleDeviceService> service) : service_(std::move(service)) {}

    // False when Bluetooth LE is unavailable, the object has no characteristic or the write fails.
    bool Send(const std::shared_ptr<common::object::Object>& object) override;

private:
    std::shared_ptr<BleDeviceService> service_;
};

}  // namespace bluetooth
}  // namespace libs
