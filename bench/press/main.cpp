// A QX1 click to its first key at the X server, through the whole service: the pen simulator
// sends the click, the service's press reaches the desktop (Shift+F5 starts the slide show, the
// next click's Escape ends it), and a window of the bench's with the focus notes the first key
// press of each chord. Printed: the median, 95th percentile and mean over the presses, the first
// few (the desktop's first use) left out. Options: --presses N, --service PATH.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/statistics.h"
#include "desktop_rig/rig_process.h"
#include "key_window.h"
#include "pen_simulator/pen_simulator.h"
#include "service_rig.h"
#include "service_test_support.h"
#include "vorn/testing/local_client.h"

namespace {

using Clock = std::chrono::steady_clock;
using pen_simulator::Dongle;

constexpr std::size_t kWarmUp = 4;

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

struct Options {
    std::size_t presses = 100;
    std::string service;
};

Options Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--presses") {
            options.presses = std::strtoul(argv[i + 1], nullptr, 10);
        } else if (name == "--service") {
            options.service = argv[i + 1];
        }
    }
    return options;
}

// Each key of a chord is a press at the window: Shift and F5, then Escape.
std::size_t KeysOfClick(std::size_t click) {
    return click % 2 == 0 ? 2 : 1;
}

std::vector<double> TimePresses(pen_simulator::PenSimulator& simulator, KeyWindow& window,
                                std::size_t presses) {
    std::vector<double> latencies;
    std::size_t expected = window.Presses();
    for (std::size_t click = 0; click < presses + kWarmUp; ++click) {
        const std::size_t first = expected + 1;
        const auto sent = Clock::now();
        simulator.SendButton(Dongle::External, false);
        Clock::time_point arrived;
        if (!window.AwaitPress(first, std::chrono::seconds(10), arrived)) {
            std::printf("press %zu: no key reached the desktop\n", click);
            break;
        }
        expected += KeysOfClick(click);
        Clock::time_point last;
        window.AwaitPress(expected, std::chrono::seconds(10), last);
        if (click >= kWarmUp) {
            latencies.push_back(Milliseconds(arrived - sent));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return latencies;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = Parse(argc, argv);
    DesktopRig::XvfbServer server;
    if (!server.Running()) {
        std::printf("no private X server: %s\n", server.Problem().c_str());
        return 1;
    }
    KeyWindow window(server.Display());
    vellix::testing::ServiceRig rig;
    if (!options.service.empty()) {
        rig.SetProgram(options.service);
    }
    pen_simulator::PenSimulator simulator(rig.Folder());
    vellix::testing::UsePenSimulator(rig, simulator);
    rig.SetEnvironment("VORN_DESKTOP_DISPLAY", server.Display());
    rig.SetEnvironment("VORN_SESSION_UID", std::to_string(getuid()));
    Vorn::Testing::WebsocketClient client;
    if (!window.Ready() || !rig.Start() || !client.Connect(rig.Port(), "/VellixService")) {
        std::printf("the service or the bench's window did not start\n");
        return 1;
    }
    vellix::testing::PushReader pushes(client);
    pen_simulator::PenProfile profile;
    profile.model = pen_simulator::PenModel::QX1;
    simulator.AttachPen(Dongle::External, profile);
    simulator.Present(Dongle::External);
    if (!pushes.Await("/connectState", R"({"from":1,"state":"connect"})")) {
        std::printf("the pen did not connect\n");
        return 1;
    }
    const std::vector<double> latencies = TimePresses(simulator, window, options.presses);
    if (latencies.empty()) {
        return 1;
    }
    double sum = 0;
    for (const double latency : latencies) {
        sum += latency;
    }
    std::printf(
        "press to key at the X server over %zu presses: p50 %.2f ms, p95 %.2f ms, "
        "mean %.2f ms\n",
        latencies.size(), Bench::Percentile(latencies, 0.5), Bench::Percentile(latencies, 0.95),
        sum / static_cast<double>(latencies.size()));
    client.Close();
    rig.Stop();
    return 0;
}
