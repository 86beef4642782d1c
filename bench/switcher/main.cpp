// Latency of the pen's pushes at a WebSocket client of the local server, p50 and p99:
//   arrival: a dongle with a connected pen is plugged in -> "/connectState" connect
//   battery: the pen reports its battery -> "/battery"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pen_road_rig.h"

namespace {

using Clock = std::chrono::steady_clock;
using pen_simulator::Dongle;

constexpr const char* kConnected = R"({"from":1,"state":"connect"})";
constexpr const char* kDisconnected = R"({"from":1,"state":"disconnect"})";

// Takes the samples by value, so sorting leaves the caller's list in the order measured.
void Report(const char* name, std::vector<double> millis) {
    // With no samples, size() - 1 would wrap round to a huge index, so that case ends here.
    if (millis.empty()) {
        std::printf("%-8s no samples\n", name);
        return;
    }
    std::sort(millis.begin(), millis.end());
    // The index is cut down, not rounded: 20 samples give 0.99 * 19 = 18.81, so p99 is element 18,
    // the second largest.
    const auto at = [&](double q) {
        return millis[static_cast<std::size_t>(q * (millis.size() - 1))];
    };
    std::printf("%-8s n=%zu p50=%.3f ms p99=%.3f ms max=%.3f ms\n", name, millis.size(), at(0.5),
                at(0.99), millis.back());
}

double Since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 200;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            // Text that is not a number reads as 0 and is raised to 1, so both loops below run at
            // least once.
            rounds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    app::testing::PenRoadRig rig;
    auto& sim = rig.Simulator();
    pen_simulator::PenProfile profile;
    if (!rig.Start()) {
        std::fprintf(stderr, "the rig did not start\n");
        return 1;
    }

    std::vector<double> arrival;
    for (int i = 0; i < std::max(1, rounds / 10); ++i) {
        sim.AttachPen(Dongle::External, profile);  // answers the query once the dongle is in
        // The clock starts after AttachPen, so a sample covers only the time from Present to the
        // connect push.
        const auto start = Clock::now();
        sim.Present(Dongle::External);
        if (!rig.AwaitPush("/connectState", kConnected)) {
            std::fprintf(stderr, "no connect push\n");
            return 1;
        }
        arrival.push_back(Since(start));
        rig.AwaitPush("/battery", "{\"percentage\":80}");
        // Unplugging and waiting for the disconnect push stay outside the measured time; the next
        // round plugs the dongle in again.
        sim.Remove(Dongle::External);
        rig.AwaitPush("/connectState", kDisconnected);
    }

    sim.Present(Dongle::External);
    sim.AttachPen(Dongle::External, profile);
    rig.AwaitPush("/battery", "{\"percentage\":80}");
    std::vector<double> battery;
    for (int i = 0; i < rounds; ++i) {
        // Neighbouring rounds send different values (0 up to 99, then 0 again), so the awaited
        // text differs from that of the round before.
        const int value = i % 100;
        const auto start = Clock::now();
        sim.SendBattery(Dongle::External, static_cast<std::uint8_t>(value));
        if (!rig.AwaitPush("/battery", "{\"percentage\":" + std::to_string(value) + "}")) {
            std::fprintf(stderr, "no battery push\n");
            return 1;
        }
        battery.push_back(Since(start));
    }
    Report("arrival", arrival);
    Report("battery", battery);
    return 0;
}
