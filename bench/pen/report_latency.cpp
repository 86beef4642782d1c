/*
 * Measures the time from handing a report to the simulator to the DFU receiver's callback.
 * RunReportLatency writes the current time into each report's payload, and LatencyProbe subtracts
 * it from the time of arrival. The next report goes out only after the previous one was counted,
 * so no report waits behind another and the figures hold no queueing time.
 */
#include "report_latency.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "bench_rig.h"
#include "libs/common/dfu/dfu_response.h"
#include "libs/common/receiver/typed_receivers.h"
#include "libs/dongle/hid_dongle_models.h"
#include "libs/dongle/receiver_dongle.h"

namespace {

// Each report carries its sending time; the callback turns it into a latency.
class LatencyProbe {
public:
    void OnObject(const std::shared_ptr<libs::common::object::Object>& object) {
        auto response = std::dynamic_pointer_cast<libs::common::dfu::DFUResponse>(object);
        std::int64_t sent = 0;
        // The payload starts with the raw bytes of the sender's clock reading. Both ends run in
        // one process, so byte order and clock agree.
        std::memcpy(&sent, response->Data(), sizeof sent);
        std::lock_guard<std::mutex> lock(mutex_);
        latencies_.push_back(SteadyNanoseconds() - sent);
        arrived_.notify_all();
    }
    bool WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        // `count` is a running total, not a number of new arrivals. The predicate is tested before
        // sleeping, so a report that came before this call is not missed. False means five seconds
        // passed without it.
        return arrived_.wait_for(lock, std::chrono::seconds(5),
                                 [&] { return latencies_.size() >= count; });
    }
    std::vector<std::int64_t> Latencies() {
        std::lock_guard<std::mutex> lock(mutex_);
        return latencies_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::int64_t> latencies_;
};

// Needs ascending, non-empty input. The index is rounded down: for 10000 samples and p = 0.99,
// 0.99 * 9999 = 9899.01 picks index 9899. Nanoseconds come out as microseconds.
double Percentile(std::vector<std::int64_t> sorted, double p) {
    std::size_t index = static_cast<std::size_t>(p * (sorted.size() - 1));
    return sorted[index] / 1000.0;
}

}  // namespace

void RunReportLatency(std::size_t reports) {
    BenchRig rig;
    rig.Sim().Present(pen_simulator::Dongle::External);
    auto receiver = std::make_shared<libs::dongle::ReceiverDongle>();
    auto dfu = std::make_shared<libs::common::receiver::ReceiverDFU>();
    LatencyProbe probe;
    // The probe is captured by reference, so it has to outlive every callback.
    dfu->SetCallback([&probe](const auto& object) { probe.OnObject(object); });
    receiver->AddReceiver(libs::common::receiver::Receiver::Type::Dfu, dfu);
    receiver->SetDongle(libs::dongle::CreateHidDongle(libs::dongle::DongleKind::External));
    if (!receiver->StartListen()) {
        std::printf("report latency: the simulated dongle did not open\n");
        return;
    }
    for (std::size_t i = 0; i < reports; ++i) {
        std::int64_t now = SteadyNanoseconds();
        std::vector<std::uint8_t> data(sizeof now);
        std::memcpy(data.data(), &now, sizeof now);
        rig.Sim().SendDfuResponse(pen_simulator::Dongle::External, data);
        if (!probe.WaitFor(i + 1)) {
            std::printf("report latency: report %zu never arrived\n", i);
            break;
        }
    }
    receiver->StopListen();
    // Samples taken before a report went missing are still summarised.
    auto latencies = probe.Latencies();
    if (latencies.empty()) {
        return;
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("report to callback over %zu reports: p50 %.1f us, p99 %.1f us, max %.1f us\n",
                latencies.size(), Percentile(latencies, 0.50), Percentile(latencies, 0.99),
                latencies.back() / 1000.0);
}
