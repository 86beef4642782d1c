// Whole-process measurements of VellixService; each figure is the median of several runs.
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "service_rig.h"
#include "vorn/test_support/process_figures.h"
#include "vorn/testing/local_client.h"

namespace {

using Clock = std::chrono::steady_clock;
using vellix::testing::ServiceRig;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

std::unique_ptr<ServiceRig> StartedService() {
    auto rig = std::make_unique<ServiceRig>();
    rig->AddSetting("module", "dir", VELLIX_PROBE_MODULE_DIR);
    return rig;
}

// Start until the first answered request.
double ReadyMilliseconds(ServiceRig& rig) {
    const auto start = Clock::now();
    if (!rig.Start()) {
        return -1;
    }
    while (Vorn::Testing::HttpCall(rig.Port(), "GET", "/api/v1/probe/ping").status != 200) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Milliseconds(Clock::now() - start);
}

// Reads every client's messages up to and including its next echo push; false when a client
// ended or stayed silent instead.
bool ReadUpToEcho(std::vector<std::unique_ptr<Vorn::Testing::WebsocketClient>>& connections) {
    for (auto& connection : connections) {
        for (;;) {
            const auto message = connection->Read(std::chrono::seconds(5));
            if (!message) {
                return false;
            }
            if (message->find("/probe/echo") != std::string::npos) {
                break;
            }
        }
    }
    return true;
}

// The time from the request that pushes until all of `clients` WebSocket clients have that push
// in hand. Each open brings pushes of its own to the connections already open (how many is the
// service's business), so a first echo push marks where each connection's stream is read up to;
// the measured one follows it. One thread reads the clients in turn: the figure is an upper bound
// that does not hang on waking fifty reader threads on a busy machine. -1 when a client missed a
// push.
double PushMilliseconds(ServiceRig& rig, int clients) {
    std::vector<std::unique_ptr<Vorn::Testing::WebsocketClient>> connections;
    for (int index = 0; index < clients; ++index) {
        connections.push_back(std::make_unique<Vorn::Testing::WebsocketClient>());
        connections.back()->Connect(rig.Port(), "/VellixService");
    }
    // The server lists a connection once its handshake has gone out, a moment after the client
    // saw it: let the last ones settle before the first push.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Vorn::Testing::HttpCall(rig.Port(), "POST", "/api/v1/probe/echo", "{\"push\":0}");
    if (!ReadUpToEcho(connections)) {
        return -1;
    }
    const auto sent = Clock::now();
    Vorn::Testing::HttpCall(rig.Port(), "POST", "/api/v1/probe/echo", "{\"push\":1}");
    if (!ReadUpToEcho(connections)) {
        return -1;
    }
    return Milliseconds(Clock::now() - sent);
}

// wrk's latency percentiles and rate for one connection count; empty when wrk is missing.
std::string RunWrk(ServiceRig& rig, int connections) {
    const std::string command = "wrk --latency -t" + std::to_string(std::min(connections, 4)) +
                                " -c" + std::to_string(connections) +
                                " -d5s http://127.0.0.1:" + std::to_string(rig.Port()) +
                                "/api/v1/probe/ping 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return std::string();
    }
    std::string output;
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe)) {
        const std::string line = buffer;
        const std::string trimmed = line.substr(std::min(line.find_first_not_of(' '), line.size()));
        if (trimmed.rfind("50%", 0) == 0 || trimmed.rfind("99%", 0) == 0 ||
            trimmed.rfind("Requests/sec", 0) == 0) {
            output += "    " + line;
        }
    }
    pclose(pipe);
    return output;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    for (int index = 1; index + 1 < argc; ++index) {
        if (std::string(argv[index]) == "--runs") {
            runs = std::max(1, std::atoi(argv[index + 1]));
        }
    }
    std::vector<double> ready, resident, push;
    for (int run = 0; run < runs; ++run) {
        auto rig = StartedService();
        ready.push_back(ReadyMilliseconds(*rig));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        resident.push_back(Vorn::Testing::ResidentMegabytes(rig->Pid()));
        const double pushed = PushMilliseconds(*rig, 50);
        if (pushed < 0) {
            std::cerr << "run " << run << ": a WebSocket client missed the push\n";
        } else {
            push.push_back(pushed);
        }
    }
    std::cout << "runs: " << runs << "\n"
              << "start to first answered request, median: " << Median(ready) << " ms\n"
              << "resident memory after start, median: " << Median(resident) << " MB\n"
              << "one push reaching 50 WebSocket clients, median of " << push.size()
              << " runs: " << Median(push) << " ms\n";

    auto rig = StartedService();
    if (ReadyMilliseconds(*rig) < 0) {
        std::cerr << "service did not start\n";
        return 1;
    }
    const long before = Vorn::Testing::CpuTicks(rig->Pid());
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double idleSeconds = static_cast<double>(Vorn::Testing::CpuTicks(rig->Pid()) - before) /
                               static_cast<double>(sysconf(_SC_CLK_TCK));
    const double idle = idleSeconds / 10.0 * 100.0;
    std::cout << "CPU over 10 idle seconds: " << idle << " %\n";
    for (int connections : {1, 16}) {
        const std::string figures = RunWrk(*rig, connections);
        std::cout << "GET route with " << connections << " connection(s) (wrk, 5 s):\n"
                  << (figures.empty() ? std::string("    wrk not installed\n") : figures);
    }
    return 0;
}
