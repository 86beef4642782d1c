#include "libs/dfu/dfu_packet_transmitter.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <thread>

#include "libs/dfu/dfu_packet.h"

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
        sent += read;
        tally.bytes += read;
        tally.crc32 =
            static_cast<std::uint32_t>(crc32(tally.crc32, chunk.data(), static_cast<uInt>(read)));
        if (!PauseAfterPacket()) {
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

bool DFUPacketTransmitter::PauseAfterPacket() {
    if (interval_.count() <= 0) {
        return !stopped_.load();
    }
    const auto deadline = std::chrono::steady_clock::now() + interval_;
    {
        // Sleeps most of the pause; a loaded machine wakes a sleeper late, and every late wake
        // would lengthen the whole transfer.
        std::unique_lock<std::mutex> lock(pauseLock_);
        pauseWake_.wait_until(lock, deadline - std::min(kWakeMargin, interval_),
                              [this] { return stopped_.load(); });
    }
    // The rest of the pause yields the processor rather than spinning on it.
    while (!stopped_.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    return !stopped_.load();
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
