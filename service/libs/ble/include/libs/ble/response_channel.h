#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "libs/common/receiver/receiver.h"
#include "vorn/thread/event.h"

namespace moodycamel {
template <typename T, std::size_t MaxBlockSize>
class ReaderWriterQueue;
}

namespace libs {
namespace bluetooth {

// One payload of the pen, copied off the Bluetooth LE library's thread.
struct ResponseMessage {
    common::receiver::Receiver::Type type;
    std::vector<std::uint8_t> bytes;
};

// Carries the pen's payloads from the Bluetooth LE library's threads to one consumer thread. The
// queue is bounded and never allocates after construction: when it is full a new payload is lost.
// While the channel is closed, payloads are dropped with a log line, so nothing received while
// nobody listens is handed on later.
class ResponseChannel {
public:
    static constexpr std::size_t kCapacity = 15;

    ResponseChannel();
    ~ResponseChannel();
    ResponseChannel(const ResponseChannel&) = delete;
    ResponseChannel& operator=(const ResponseChannel&) = delete;

    // Any thread. False when the channel is closed or full.
    bool Push(const std::uint8_t* data, std::size_t length, common::receiver::Receiver::Type type);
    // Consumer only. Empty when nothing waits.
    std::shared_ptr<ResponseMessage> Take();
    // Consumer only: waits until a payload arrives, the channel closes or the time-out passes.
    void WaitFor(std::chrono::milliseconds timeout);

    // Drops every waiting payload, then lets new ones in. Only while no consumer runs.
    void Open();
    // Refuses new payloads and wakes the consumer. Payloads already waiting stay until Clear.
    void Close();
    bool IsClosed() const { return closed_.load(); }
    // Drops every waiting payload. Only while no consumer runs.
    void Clear();
    std::size_t Pending() const { return pending_.load(); }

private:
    using Queue = moodycamel::ReaderWriterQueue<std::shared_ptr<ResponseMessage>, 512>;

    // Serialises the producers (the queue admits one at a time) and makes a close exclusive with
    // a push in progress, so that nothing is queued after Close returns.
    std::mutex producerLock_;
    std::unique_ptr<Queue> queue_;
    std::atomic<std::size_t> pending_{0};
    std::atomic<bool> closed_{true};
    Vorn::Event wakeUp_;
};

}  // namespace bluetooth
}  // namespace libs
