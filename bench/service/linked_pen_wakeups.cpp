/*
 * Counts how often the service's threads leave a CPU while a simulated pen is connected but
 * silent. Each run sets up its own broker, fake speech service, service and pen, waits for the
 * connection push and then for the link's threads to appear in /proc, and only then settles and
 * samples. Context switch counters read before and after the silence are subtracted, for the whole
 * process and per thread name. Failed runs are dropped; the last successful one supplies the
 * breakdown by thread.
 */
#include "linked_pen_wakeups.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pen_simulator/pen_simulator.h"
#include "service_rig.h"
#include "service_test_support.h"
#include "vorn/speech_service/fake_speech_service.h"
#include "vorn/speech_service/mosquitto_broker.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/process_figures.h"
#include "vorn/testing/local_client.h"

namespace ServiceBench {
namespace {

using vellix::testing::ServiceRig;

// An inclusive limit on the median: 50 is met, 51 is missed. It does not scale with silentSeconds,
// so a longer silence makes it stricter.
constexpr long kGoal = 50;
// Long enough for what follows the pen's connection (its requests, the engine's start) to end.
constexpr auto kSettle = std::chrono::seconds(3);
// Compared exactly with the names in /proc, which the kernel cuts to 15 characters, so a longer
// name here would never match.
const std::vector<std::string> kLinkThreads = {"Recognize", "MQ link", "DongleReader"};

// Threads that share a name become one entry. A thread that ends between the listing and the read
// is skipped, and a process that is gone gives an empty set.
std::set<std::string> ThreadNames(pid_t pid) {
    std::set<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", error);
    for (; !error && tasks != std::filesystem::directory_iterator(); tasks.increment(error)) {
        std::ifstream comm(tasks->path() / "comm");
        std::string name;
        if (std::getline(comm, name)) {
            names.insert(name);
        }
    }
    return names;
}

std::map<std::string, long> SwitchesByThread(pid_t pid) {
    std::map<std::string, long> switches;
    for (const auto& name : ThreadNames(pid)) {
        switches[name] = Vorn::Testing::ContextSwitches(pid, name);
    }
    return switches;
}

struct Silence {
    long total = -1;
    std::map<std::string, long> byThread;
};

// One start with a linked pen, measured over its silence; total stays -1 when it failed.
Silence MeasureOneStart(int silentSeconds) {
    Silence silence;
    // The order matters: the speech service needs the broker's port and the simulator the rig's
    // folder, and destruction in reverse ends the rig before the speech service and its broker.
    Vorn::Testing::MosquittoBroker broker;
    Vorn::Testing::FakeSpeechService speech(broker.Port());
    ServiceRig rig;
    pen_simulator::PenSimulator simulator(rig.Folder());
    vellix::testing::UsePenSimulator(rig, simulator);
    rig.AddSetting("HOLV", "HOST", broker.Host());
    rig.AddSetting("HOLV", "APPID", "00000000000000000000000000000009");
    if (!rig.Start()) {
        std::cerr << "the service did not start\n";
        return silence;
    }
    Vorn::Testing::WebsocketClient client;
    vellix::testing::PushReader pushes(client);
    pen_simulator::PenProfile profile;
    profile.model = pen_simulator::PenModel::QX2;
    simulator.AttachPen(pen_simulator::Dongle::External, profile);
    simulator.Present(pen_simulator::Dongle::External);
    if (!client.Connect(rig.Port(), "/VellixService") ||
        !pushes.Await("/connectState", R"({"from":0,"state":"connect"})")) {
        std::cerr << "the pen did not connect\n";
        return silence;
    }
    // The link counts as up once one listing holds all the kLinkThreads names.
    const bool linked = Vorn::Testing::Eventually(
        [&] {
            const auto names = ThreadNames(rig.Pid());
            return std::all_of(kLinkThreads.begin(), kLinkThreads.end(),
                               [&](const std::string& name) { return names.count(name) > 0; });
        },
        std::chrono::seconds(10));
    if (!linked) {
        std::cerr << "the speech link did not come up\n";
        return silence;
    }
    std::this_thread::sleep_for(kSettle);
    // The per-thread readings lie outside the two totals, so listing threads does not widen the
    // total's window; the thread counts cover slightly longer and need not add up to the total.
    const auto before = SwitchesByThread(rig.Pid());
    const long totalBefore = Vorn::Testing::ContextSwitches(rig.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(silentSeconds));
    const long totalAfter = Vorn::Testing::ContextSwitches(rig.Pid());
    const auto after = SwitchesByThread(rig.Pid());
    if (totalBefore < 0 || totalAfter < 0) {
        std::cerr << "the service ended while the pen was silent\n";
        return silence;
    }
    silence.total = totalAfter - totalBefore;
    // A thread name seen before counts its increase, 40 to 52 giving 12; one that appeared during
    // the silence counts from zero. A name gone by the second reading is left out.
    for (const auto& [name, count] : after) {
        const auto earlier = before.find(name);
        const long added = count - (earlier != before.end() ? earlier->second : 0);
        if (added > 0) {
            silence.byThread[name] = added;
        }
    }
    client.Close();
    rig.Stop();
    return silence;
}

}  // namespace

bool PrintLinkedPenWakeups(int runs, int silentSeconds) {
    std::cout << "load average before the linked-pen runs: " << Vorn::Testing::LoadAverages()
              << "\n";
    std::vector<long> totals;
    Silence last;
    for (int run = 0; run < runs; ++run) {
        Silence silence = MeasureOneStart(silentSeconds);
        if (silence.total >= 0) {
            totals.push_back(silence.total);
            last = silence;
        }
    }
    std::cout << "over " << silentSeconds
              << " silent s with a linked QX2 pen and the speech link up:\n";
    if (totals.empty()) {
        std::cout << "  no run finished\n";
        return false;
    }
    std::sort(totals.begin(), totals.end());
    // The upper middle when the count is even: 31, 40, 52 and 60 give 52, over the goal.
    const long median = totals[totals.size() / 2];
    std::cout << "  context switches of the whole service: median " << median << " (range "
              << totals.front() << "-" << totals.back() << ", " << totals.size()
              << " runs), goal <= " << kGoal << (median <= kGoal ? "  met" : "  MISSED") << "\n";
    std::cout << "  by thread, last run:";
    for (const auto& [name, count] : last.byThread) {
        std::cout << " " << name << " " << count << ";";
    }
    std::cout << (last.byThread.empty() ? " none\n" : "\n");
    // A missed goal still returns true; only having no measured run returns false.
    return true;
}

}  // namespace ServiceBench
