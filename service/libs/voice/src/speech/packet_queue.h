#pragma once

#include <readerwriterqueue/readerwriterqueue.h>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "libs/common/voice/packet_sbc.h"

namespace libs {
namespace voice {
namespace speech {

// The pen's packets on their way from the pen-data thread (the one producer) to the speech
// worker (the one consumer). Audio within one second of the last end marker (or of the queue's
// creation) is dropped: it is the tail of an utterance that has ended. So whatever waits behind
// an end marker belongs to a later utterance, however far the worker has fallen behind. At most
// kMaxAudioPackets audio packets wait at once (30 s of audio), so a worker that does not run
// cannot make it grow without bound; end markers are always taken.
class PacketQueue {
public:
    using Packet = std::shared_ptr<const common::voice::PacketSBC>;
    using Clock = std::function<std::int64_t()>;

    static constexpr std::int64_t kDropAfterEndNs = 1000000000;
    static constexpr std::uint32_t kMaxAudioPackets = 4000;

    explicit PacketQueue(Clock clock);

    // True when the packet was queued.
    bool Push(const Packet& packet);
    // The oldest packet, or empty when none waits. Consumer only.
    Packet TryPop();
    // Drops the waiting rest of an utterance that was given up: the packets up to and including
    // its end marker, or all of them while that marker has not come yet. Later utterances stay.
    // Consumer only.
    void DropUtterance();
    std::uint32_t Count() const { return count_.load(); }

private:
    Clock clock_;
    moodycamel::ReaderWriterQueue<Packet> queue_{15};
    std::atomic<std::uint32_t> count_{0};
    std::int64_t lastEndNs_;  // producer only
};

}  // namespace speech
}  // namespace voice
}  // namespace libs
