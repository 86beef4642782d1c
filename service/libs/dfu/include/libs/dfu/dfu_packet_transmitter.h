#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "libs/common/sender/sender.h"
#include "libs/dfu/dfu_events.h"
#include "libs/dfu/dfu_firmware.h"

namespace libs {
namespace dfu {

// Sends an object's data as packets of 50 bytes with a pause after each, since the pen is not
// asked to acknowledge them. Each pause sleeps at least the interval from the end of its packet's
// send to the start of the next, and Stop cuts it short.
class DFUPacketTransmitter {
public:
    static constexpr std::size_t kChunkSize = 50;
    static constexpr std::chrono::microseconds kDefaultInterval{5000};
    // How late the system may end a pause to group its wake-ups with others.
    static constexpr std::chrono::microseconds kPauseSlack{10};

    explicit DFUPacketTransmitter(std::shared_ptr<common::sender::Sender> sender)
        : sender_(std::move(sender)) {}

    void SetEvent(std::weak_ptr<DFUPacketTransmitterEvent> event) { event_ = std::move(event); }
    // The pause after each packet; tests shorten it.
    void SetInterval(std::chrono::microseconds interval) { interval_ = interval; }
    std::chrono::microseconds Interval() const { return interval_; }

    // Sends the next count bytes of the file, reporting progress (bytes of the file sent,
    // including the packet about to go, and the file's size) before each packet; true when all
    // count bytes went out. tally gains every byte sent.
    bool Transmit(const std::shared_ptr<DFUFirmware>& firmware, std::uint64_t count,
                  DFUTransferTally& tally);
    // Ends a transfer in progress after its current packet; every later Transmit returns false.
    void Stop();
    bool IsStopped() const { return stopped_.load(); }

private:
    void ReportException(const std::string& message);
    void ReportProgress(std::uint64_t sent, std::uint64_t total);
    // False when stopped before the pause has ended.
    bool PauseUntil(std::chrono::steady_clock::time_point end);

    std::shared_ptr<common::sender::Sender> sender_;
    std::weak_ptr<DFUPacketTransmitterEvent> event_;
    std::chrono::microseconds interval_{kDefaultInterval};
    std::atomic<bool> stopped_{false};
    std::mutex pauseLock_;
    std::condition_variable pauseWake_;
};

}  // namespace dfu
}  // namespace libs
