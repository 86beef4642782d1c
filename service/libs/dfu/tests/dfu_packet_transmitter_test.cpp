// The pause after each data packet, timed at the link: when each send began and ended.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dfu_rig/upgrade_run.h"
#include "libs/common/sender/sender.h"
#include "libs/dfu/dfu_firmware.h"
#include "libs/dfu/dfu_packet_transmitter.h"

using libs::dfu::DFUPacketTransmitter;
using Clock = std::chrono::steady_clock;

namespace {

// A link whose sends take the times it is given, one after the other, and that notes when each
// send began and ended.
class TimedSender : public libs::common::sender::Sender {
public:
    explicit TimedSender(std::vector<std::chrono::microseconds> sendTimes)
        : sendTimes_(std::move(sendTimes)) {}

    bool Send(const std::shared_ptr<libs::common::object::Object>&) override {
        const auto began = Clock::now();
        std::lock_guard<std::mutex> guard(lock_);
        const std::size_t n = ends_.size();
        if (n < sendTimes_.size()) {
            std::this_thread::sleep_for(sendTimes_[n]);
        }
        begins_.push_back(began);
        ends_.push_back(Clock::now());
        return true;
    }

    // From the end of each send to the beginning of the next.
    std::vector<Clock::duration> Gaps() const {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<Clock::duration> gaps;
        for (std::size_t i = 1; i < begins_.size(); ++i) {
            gaps.push_back(begins_[i] - ends_[i - 1]);
        }
        return gaps;
    }

private:
    std::vector<std::chrono::microseconds> sendTimes_;
    mutable std::mutex lock_;
    std::vector<Clock::time_point> begins_;
    std::vector<Clock::time_point> ends_;
};

TEST(DFUPacketTransmitter, EveryPacketWaitsTheWholeIntervalAfterTheEndOfTheSendBefore) {
    using std::chrono::microseconds;
    // Slow sends between quick ones: a pace kept from the first packet would let the packet after
    // a slow send follow it sooner than the interval.
    const std::vector<microseconds> sendTimes = {
        microseconds(0),    microseconds(3000), microseconds(0),    microseconds(4500),
        microseconds(1000), microseconds(0),    microseconds(6000), microseconds(0)};
    dfu_rig::TempFolder folder;
    folder.Write("image.bin",
                 dfu_rig::Pattern(DFUPacketTransmitter::kChunkSize * sendTimes.size(), 3));
    auto firmware = std::make_shared<libs::dfu::DFUFirmware>(folder.Path() / "image.bin");
    auto sender = std::make_shared<TimedSender>(sendTimes);
    DFUPacketTransmitter transmitter(sender);
    ASSERT_EQ(DFUPacketTransmitter::kDefaultInterval, transmitter.Interval());

    libs::dfu::DFUTransferTally tally;
    ASSERT_TRUE(transmitter.Transmit(firmware, firmware->Size(), tally));

    // A late wake-up only lengthens a gap, so this lower bound holds on any machine.
    const auto gaps = sender->Gaps();
    ASSERT_EQ(sendTimes.size() - 1, gaps.size());
    for (std::size_t i = 0; i < gaps.size(); ++i) {
        EXPECT_GE(gaps[i], DFUPacketTransmitter::kDefaultInterval)
            << "after packet " << i << ": "
            << std::chrono::duration_cast<microseconds>(gaps[i]).count() << " us";
    }
}

}  // namespace
