// Whole-process measurements of VellixService; each figure is the median of several runs. The
// start is timed as a user feels it, from the program's start to its interface answering a
// request on the port it was told, beside a minimal HTTP server started and timed the same way in
// the same runs, the two taking turns to go first: their ratio says more than either figure on a
// shared, busy machine.
// Options: --runs N (service starts), --pushes N (pushes timed per start), --push-only,
// --idle-only (the idle CPU figures alone), --start-only (the start figures alone: no pushes, no
// idle figures, no wrk), --linked-pen-only (the context switches with a linked pen alone),
// --service PATH (the start of another build of the program, e.g. main's,
// beside the same minimal server).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "idle_ticks.h"
#include "linked_pen_wakeups.h"
#include "service_rig.h"
#include "vorn/test_support/process_figures.h"
#include "vorn/test_support/taken_port.h"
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

// The program timed: this tree's, or the build named by --service.
std::string serviceProgram;

std::unique_ptr<ServiceRig> StartedService() {
    auto rig = std::make_unique<ServiceRig>();
    if (!serviceProgram.empty()) {
        rig->SetProgram(serviceProgram);
    }
    rig->AddSetting("module", "dir", VELLIX_PROBE_MODULE_DIR);
    return rig;
}

// A loopback port that nothing listens on just now, for the next program to listen on.
std::uint16_t UnusedPort() {
    return static_cast<std::uint16_t>(Vorn::Testing::TakenPort().Port());
}

// From the program's start until its interface answers on the port it was told: a connection
// refused means it is not listening yet, and the minimal server answers any request. -1 when it
// did not answer within a minute.
double AnsweringMilliseconds(ServiceRig& rig, const std::string& target) {
    const std::uint16_t port = UnusedPort();
    rig.SetEnvironment("VELLIX_MINIMAL_SERVER_PORT", std::to_string(port));
    const auto start = Clock::now();
    if (port == 0 || !rig.StartAtPort(port)) {
        return -1;
    }
    while (Vorn::Testing::HttpCall(port, "GET", target).status != 200) {
        if (Clock::now() - start > std::chrono::minutes(1)) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Milliseconds(Clock::now() - start);
}

// The service's start until it answers, and the minimal server's.
double ServiceAnsweringMilliseconds() {
    return AnsweringMilliseconds(*StartedService(), "/api/v1/probe/ping");
}

double MinimalServerAnsweringMilliseconds() {
    ServiceRig anchor;
    anchor.SetProgram(VELLIX_MINIMAL_SERVER);
    return AnsweringMilliseconds(anchor, "/");
}

// One side's start figures: the median and the range of the runs.
std::string StartFigure(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << Median(times) << " ms (runs " << times.front()
         << " to " << times.back() << " ms)";
    return text.str();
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

// An echo request sent on a connection of its own, whose reply is read only when asked for:
// the clients can be read meanwhile.
class EchoRequest {
public:
    EchoRequest(std::uint16_t port, int push) : socket_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const std::string body = "{\"push\":" + std::to_string(push) + "}";
        const std::string request =
            "POST /api/v1/probe/echo HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nConnection: close\r\n\r\n" + body;
        sent_ = socket_ >= 0 &&
                connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                send(socket_, request.data(), request.size(), MSG_NOSIGNAL) ==
                    static_cast<ssize_t>(request.size());
    }
    ~EchoRequest() {
        if (socket_ >= 0) {
            close(socket_);
        }
    }
    EchoRequest(const EchoRequest&) = delete;
    EchoRequest& operator=(const EchoRequest&) = delete;

    // True when the request went out and the service answered it with 200.
    bool Answered() {
        if (!sent_) {
            return false;
        }
        std::string reply;
        char buffer[4096];
        ssize_t count = 0;
        while ((count = recv(socket_, buffer, sizeof(buffer), 0)) > 0) {
            reply.append(buffer, static_cast<std::size_t>(count));
        }
        return reply.rfind("HTTP/1.1 200", 0) == 0;
    }

private:
    int socket_;
    bool sent_ = false;
};

// How one push is timed: from sending the request that pushes until all clients have the push.
enum class Timing {
    // The clients are read while the request is still being answered, as a client sees it.
    ReadAtOnce,
    // The clients are read only once the request's reply is in: an upper bound that also counts
    // the reply and the measuring thread's wake-up.
    ReadAfterReply,
};

// The times from the request that pushes until all of `clients` WebSocket clients have that push
// in hand, for `pushes` pushes in a row. Each open brings pushes of its own to the connections
// already open (how many is the service's business), so a first echo push marks where each
// connection's stream is read up to; the measured ones follow it. One thread reads the clients in
// turn, so that the figure does not hang on waking fifty reader threads on a busy machine. Empty
// when a client missed a push.
std::vector<double> PushMilliseconds(ServiceRig& rig, int clients, int pushes, Timing timing) {
    std::vector<std::unique_ptr<Vorn::Testing::WebsocketClient>> connections;
    for (int index = 0; index < clients; ++index) {
        connections.push_back(std::make_unique<Vorn::Testing::WebsocketClient>());
        if (!connections.back()->Connect(rig.Port(), "/VellixService")) {
            return {};
        }
    }
    std::vector<double> times;
    for (int push = 0; push <= pushes; ++push) {
        const auto sent = Clock::now();
        EchoRequest request(rig.Port(), push);
        if (timing == Timing::ReadAfterReply && !request.Answered()) {
            return {};
        }
        if (!ReadUpToEcho(connections)) {
            return {};
        }
        const double elapsed = Milliseconds(Clock::now() - sent);
        if (timing == Timing::ReadAtOnce && !request.Answered()) {
            return {};
        }
        if (push > 0) {  // the first one only marks where the streams are read up to
            times.push_back(elapsed);
        }
    }
    return times;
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

// One push figure over all runs: the median of every push, and the range of the runs' medians.
struct PushFigure {
    std::vector<double> all;
    std::vector<double> runMedians;

    void Add(const std::vector<double>& times) {
        all.insert(all.end(), times.begin(), times.end());
        runMedians.push_back(Median(times));
    }
    void Print(const std::string& title, int pushes) {
        std::sort(runMedians.begin(), runMedians.end());
        std::cout << title << ", median of " << runMedians.size() << " runs x " << pushes
                  << " pushes: " << Median(all) << " ms";
        if (!runMedians.empty()) {
            std::cout << " (run medians " << runMedians.front() << " to " << runMedians.back()
                      << " ms)";
        }
        std::cout << "\n";
    }
};

int main(int argc, char** argv) {
    int runs = 5;
    int pushes = 10;
    bool pushOnly = false;
    bool idleOnly = false;
    bool startOnly = false;
    bool linkedPenOnly = false;
    for (int index = 1; index < argc; ++index) {
        const std::string option = argv[index];
        if (option == "--push-only") {
            pushOnly = true;
        } else if (option == "--idle-only") {
            idleOnly = true;
        } else if (option == "--start-only") {
            startOnly = true;
        } else if (option == "--linked-pen-only") {
            linkedPenOnly = true;
        } else if (index + 1 < argc && option == "--service") {
            serviceProgram = argv[++index];
        } else if (index + 1 < argc && option == "--runs") {
            runs = std::max(1, std::atoi(argv[++index]));
        } else if (index + 1 < argc && option == "--pushes") {
            pushes = std::max(1, std::atoi(argv[++index]));
        }
    }
    if (idleOnly) {
        return ServiceBench::PrintIdleTicks(runs, 10) ? 0 : 1;
    }
    if (linkedPenOnly) {
        return ServiceBench::PrintLinkedPenWakeups(runs, 10) ? 0 : 1;
    }
    std::vector<double> ready, anchorReady, resident;
    PushFigure atOnce, afterReply;
    for (int run = 0; run < runs; ++run) {
        // Each side runs alone and they take turns to go first, so that neither always starts
        // on the caches the other warmed or in the other's wake.
        if (run % 2 == 0) {
            anchorReady.push_back(MinimalServerAnsweringMilliseconds());
            ready.push_back(ServiceAnsweringMilliseconds());
        } else {
            ready.push_back(ServiceAnsweringMilliseconds());
            anchorReady.push_back(MinimalServerAnsweringMilliseconds());
        }
        if (startOnly) {
            continue;
        }
        auto rig = StartedService();
        if (!rig->Start()) {
            std::cerr << "run " << run << ": the service did not start\n";
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        resident.push_back(Vorn::Testing::ResidentMegabytes(rig->Pid()));
        const auto read = PushMilliseconds(*rig, 50, pushes, Timing::ReadAtOnce);
        const auto replied = PushMilliseconds(*rig, 50, pushes, Timing::ReadAfterReply);
        if (read.empty() || replied.empty()) {
            std::cerr << "run " << run << ": a WebSocket client missed a push\n";
            continue;
        }
        atOnce.Add(read);
        afterReply.Add(replied);
    }
    const auto failed = [](const std::vector<double>& times) {
        return std::find(times.begin(), times.end(), -1.0) != times.end();
    };
    if (failed(ready) || failed(anchorReady)) {
        std::cerr << "the service or the minimal server did not answer every time\n";
        return 1;
    }
    std::cout << "runs: " << runs << ", the two sides taking turns to start first\n"
              << "start until the interface answers a request, as a user waits for it:\n"
              << "  the service:             " << StartFigure(ready) << "\n"
              << "  a minimal HTTP server:   " << StartFigure(anchorReady) << "\n"
              << "  ratio of the medians:    " << std::fixed << std::setprecision(2)
              << Median(ready) / Median(anchorReady) << " (the service takes that many times as "
              << "long)\n"
              << std::defaultfloat;
    if (startOnly) {
        return 0;
    }
    std::cout << "resident memory after start, median: " << Median(resident) << " MB\n";
    atOnce.Print("one push reaching 50 WebSocket clients", pushes);
    afterReply.Print("the same, clients read after the request's reply", pushes);
    if (pushOnly) {
        return 0;
    }

    ServiceBench::PrintIdleTicks(runs, 10);
    ServiceBench::PrintLinkedPenWakeups(runs, 10);
    auto rig = StartedService();
    if (!rig->Start()) {
        std::cerr << "service did not start\n";
        return 1;
    }
    for (int connections : {1, 16}) {
        const std::string figures = RunWrk(*rig, connections);
        std::cout << "GET route with " << connections << " connection(s) (wrk, 5 s):\n"
                  << (figures.empty() ? std::string("    wrk not installed\n") : figures);
    }
    return 0;
}
