/*
 * Decides which packets enter the queue and takes them out again. Push notes the time of end
 * markers and turns audio away by time or by count; TryPop and DropUtterance empty the queue from
 * the consumer's side.
 */
#include "packet_queue.h"

#include <utility>

namespace libs {
namespace voice {
namespace speech {

PacketQueue::PacketQueue(Clock clock) : clock_(std::move(clock)), lastEndNs_(clock_()) {}

bool PacketQueue::Push(const Packet& packet) {
    if (!packet) {
        return false;
    }
    const std::int64_t now = clock_();
    if (packet->IsEnd()) {
        lastEndNs_ = now;
    } else if (now - lastEndNs_ < kDropAfterEndNs || count_.load() >= kMaxAudioPackets) {
        return false;
    }
    if (!queue_.enqueue(packet)) {
        return false;
    }
    // Raised after the enqueue, while TryPop checks the count before it takes a packet, so the
    // unsigned count cannot fall below zero.
    ++count_;
    return true;
}

PacketQueue::Packet PacketQueue::TryPop() {
    Packet packet;
    if (count_.load() == 0 || !queue_.try_dequeue(packet)) {
        return nullptr;
    }
    --count_;
    return packet;
}

void PacketQueue::DropUtterance() {
    while (const Packet packet = TryPop()) {
        if (packet->IsEnd()) {
            return;
        }
    }
}

}  // namespace speech
}  // namespace voice
}  // namespace libs
