/*
 * Buffers messages in a bounded queue between threads that push and one thread that takes. The
 * queue allows one producer and one consumer at a time, so producerLock_ serialises the pushes,
 * while Take and Clear both consume and must not run on two threads at once. Closing refuses new
 * messages but leaves queued ones in place until Clear.
 */
#include "libs/ble/response_channel.h"

#include <readerwriterqueue/readerwriterqueue.h>

#include "vorn/application/log_hook.h"

namespace libs {
namespace bluetooth {

ResponseChannel::ResponseChannel() : queue_(std::make_unique<Queue>(kCapacity)) {}

ResponseChannel::~ResponseChannel() = default;

bool ResponseChannel::Push(const std::uint8_t* data, std::size_t length,
                           common::receiver::Receiver::Type type) {
    // Copied before taking the lock, so producers hold it only for the enqueue.
    auto message = std::make_shared<ResponseMessage>(
        ResponseMessage{type, std::vector<std::uint8_t>(data, data + (data ? length : 0))});
    {
        std::lock_guard<std::mutex> lock(producerLock_);
        // Checked under the lock that Close takes, so nothing can be enqueued once Close has
        // returned.
        if (closed_) {
            VORN_HOOK_LOG("libs::bluetooth::ReceiverBle::Receiving", Vorn::LogInfo)
                << "Response message type : " << static_cast<int>(type) << " cancel.";
            return false;
        }
        // try_enqueue never allocates: a full queue refuses the message.
        if (!queue_->try_enqueue(std::move(message))) {
            return false;
        }
        ++pending_;
    }
    // Set after the count has gone up, so that the woken consumer finds the message.
    wakeUp_.Set();
    return true;
}

std::shared_ptr<ResponseMessage> ResponseChannel::Take() {
    std::shared_ptr<ResponseMessage> message;
    if (pending_ != 0 && queue_->try_dequeue(message)) {
        --pending_;
    }
    return message;
}

void ResponseChannel::WaitFor(std::chrono::milliseconds timeout) {
    wakeUp_.WaitFor(timeout);
}

void ResponseChannel::Open() {
    Clear();
    closed_ = false;
}

void ResponseChannel::Close() {
    {
        std::lock_guard<std::mutex> lock(producerLock_);
        closed_ = true;
    }
    // Wakes a waiting consumer, which would otherwise notice the close only at its timeout.
    wakeUp_.Set();
}

void ResponseChannel::Clear() {
    while (Take()) {
    }
}

}  // namespace bluetooth
}  // namespace libs
