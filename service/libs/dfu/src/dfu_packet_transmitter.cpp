#include "libs/dfu/dfu_packet_transmitter.h"

#include <zlib.h>

#include <algorithm>
#include <array>

#include "libs/dfu/dfu_packet.h"
#include "timer_slack.h"

namespace libs {
namespace dfu {

bool DFUPacketTransmitter::Transmit(const std::shared_ptr<DFUFirmware>& firmware,
                                    std::uint64_t count, DFUTransferTally& tally) {
    if (!firmware || !firmware->IsOpen()) {
        ReportException("Firmware open failed.");
        return false;
    }
    const std::uint64_t total = firmware->Size();
    if (total == 0) {
        ReportException("Firmware size is zero.");
        return false;
    }
    auto packet = common::dfu::DFUPacket::Create();
    if (stopped_.load()) {
        return false;
    }
    std::array<std::uint8_t, kChunkSize> chunk{};
    // The pause ends on its deadline within the slack; the default slack alone would add about
    // 1 % to every pause.
    const ScopedTimerSlack slack(kPauseSlack);
    std::uint64_t sent = 0;
    while (sent < count) {
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, count - sent));
        const std::size_t read = firmware->Read(chunk.data(), wanted);
        if (read == 0) {
            break;
        }
        ReportProgress(tally.bytes + read, total);
        packet->SetData(chunk.data(), read);
        if (!sender_ || !sender_->Send(packet)) {
            ReportException("Send packet failed.");
            return false;
        }
        // The pen takes packets without acknowledging them: each one gets the whole interval
        // from the end of its send, however late the send itself went.
        const auto pauseEnd = std::chrono::steady_clock::now() + interval_;
        sent += read;
        tally.bytes += read;
        tally.crc32 =
            static_cast<std::uint32_t>(crc32(tally.crc32, chunk.data(), static_cast<uInt>(read)));
        if (!PauseUntil(pauseEnd)) {
            return false;
        }
    }
    return sent == count;
}

void DFUPacketTransmitter::Stop() {
    {
        std::lock_guard<std::mutex> guard(pauseLock_);
        stopped_.store(true);
    }
    pauseWake_.notify_all();
}

bool DFUPacketTransmitter::PauseUntil(std::chrono::steady_clock::time_point end) {
    if (interval_.count() <= 0) {
        return !stopped_.load();
    }
    // Sleeps to an absolute deadline: a wake-up that a busy machine delays only lengthens this
    // pause, never shortens the next.
    std::unique_lock<std::mutex> lock(pauseLock_);
    return !pauseWake_.wait_until(lock, end, [this] { return stopped_.load(); });
}

void DFUPacketTransmitter::ReportException(const std::string& message) {
    if (auto event = event_.lock()) {
        event->OnException(message);
    }
}

void DFUPacketTransmitter::ReportProgress(std::uint64_t sent, std::uint64_t total) {
    if (auto event = event_.lock()) {
        event->OnTransmitProgress(sent, total);
    }
}

}  // namespace dfu
}  // namespace libs
