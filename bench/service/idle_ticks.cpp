/*
 * Measures what a started service uses while left alone, first with no display named to it and
 * then with a private X server's. Every run starts a service of its own, lets it settle, and reads
 * the process's running totals before and after a sleep; the differences go into the IdleCost
 * shared by the runs of one title. Each list is then sorted for its median and range. A failed run
 * only leaves its figures out, so the printed run count can be lower than the one asked for.
 */
#include "idle_ticks.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop_rig/rig_process.h"
#include "service_rig.h"
#include "vorn/test_support/process_figures.h"

namespace ServiceBench {
namespace {

using vellix::testing::ServiceRig;

// Long enough for the work that follows a start (first polls, component loads) to end.
constexpr auto kSettle = std::chrono::seconds(3);

// What one idle stretch of a process cost: clock ticks (the goal's unit), the scheduler's
// milliseconds, and how often its threads went back to sleep (were woken).
struct IdleCost {
    std::vector<double> ticks, milliseconds, sleeps;
};

// Running totals at one moment, so only the difference of two readings is a cost; a negative
// figure marks a failed reading.
struct Reading {
    long ticks;
    double milliseconds;
    long sleeps;
    bool Valid() const { return ticks >= 0 && milliseconds >= 0 && sleeps >= 0; }
};

Reading Read(pid_t pid) {
    return {Vorn::Testing::CpuTicks(pid), Vorn::Testing::CpuMilliseconds(pid),
            Vorn::Testing::Sleeps(pid)};
}

// One start's idle stretch added to `cost`; false, with the reason on stderr, when it failed.
bool MeasureOneStart(const std::string& display, int idleSeconds, IdleCost& cost) {
    ServiceRig rig;
    rig.AddSetting("module", "dir", VELLIX_PROBE_MODULE_DIR);
    if (!display.empty()) {
        rig.SetEnvironment("VORN_DESKTOP_DISPLAY", display);
    }
    if (!rig.Start()) {
        std::cerr << "the service did not start\n";
        return false;
    }
    std::this_thread::sleep_for(kSettle);
    const Reading before = Read(rig.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const Reading after = Read(rig.Pid());
    // A failed reading must not reach the subtraction: 12 ticks before and -1 after would add -13,
    // which could pass for a met goal.
    if (!before.Valid() || !after.Valid()) {
        std::cerr << "the service ended while idle\n";
        return false;
    }
    // The three lists grow together, after the last check, so Measure can test ticks alone for
    // emptiness.
    cost.ticks.push_back(static_cast<double>(after.ticks - before.ticks));
    cost.milliseconds.push_back(after.milliseconds - before.milliseconds);
    cost.sleeps.push_back(static_cast<double>(after.sleeps - before.sleeps));
    return true;
}

// Needs at least one value. The median is the upper middle: with four runs, index 2, the third
// smallest. The goal text is only printed; the verdict compares with zero, which agrees with the
// "0" passed for the ticks.
void PrintFigure(const std::string& name, std::vector<double> values, const std::string& goal) {
    std::sort(values.begin(), values.end());
    std::cout << "  " << name << ": median " << values[values.size() / 2] << " (range "
              << values.front() << "-" << values.back() << ", " << values.size() << " runs)";
    if (!goal.empty()) {
        std::cout << ", goal <= " << goal
                  << (values[values.size() / 2] <= 0 ? "  met" : "  MISSED");
    }
    std::cout << "\n";
}

bool Measure(const std::string& title, const std::string& display, int runs, int idleSeconds) {
    IdleCost cost;
    for (int run = 0; run < runs; ++run) {
        MeasureOneStart(display, idleSeconds, cost);
    }
    std::cout << "over " << idleSeconds << " idle s, " << title << ":\n";
    if (cost.ticks.empty()) {
        std::cout << "  no run finished\n";
        return false;
    }
    PrintFigure("CPU ticks", cost.ticks, "0");
    PrintFigure("CPU ms (scheduler)", cost.milliseconds, "");
    PrintFigure("threads woken", cost.sleeps, "");
    return true;
}

}  // namespace

bool PrintIdleTicks(int runs, int idleSeconds) {
    std::cout << "load average before the idle runs: " << Vorn::Testing::LoadAverages() << "\n";
    bool measured = Measure("no desktop", "", runs, idleSeconds);
    DesktopRig::XvfbServer xvfb;
    if (xvfb.Running()) {
        // Measure stands left of && so that the desktop runs take place even when the earlier ones
        // gave nothing.
        measured =
            Measure("a desktop (private X server)", xvfb.Display(), runs, idleSeconds) && measured;
    } else {
        std::cerr << "no private X server: " << xvfb.Problem() << "\n";
        measured = false;
    }
    std::cout << "load average after the idle runs: " << Vorn::Testing::LoadAverages() << "\n";
    return measured;
}

}  // namespace ServiceBench
