// Thread pool throughput and timer lateness of the framework beside POCO's ThreadPool and Timer.
// Prints the figures and their ratios; asserts nothing.

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/statistics.h"
#include "pool_throughput.h"
#include "timer_lateness.h"

namespace {

struct Settings {
    int tasks = 200000;
    int runs = 5;
    int workers = 4;
    int timerSeconds = 5;
};

// Reads the arguments as name and value pairs. An unknown name is skipped together with its value,
// and a last word without a partner is ignored: "--runs 3 --tasks" sets runs to 3 and leaves tasks
// at its default.
Settings ReadSettings(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--tasks") == 0) {
            settings.tasks = value;
        } else if (std::strcmp(argv[i], "--runs") == 0) {
            settings.runs = value;
        } else if (std::strcmp(argv[i], "--workers") == 0) {
            settings.workers = value;
        } else if (std::strcmp(argv[i], "--timer-seconds") == 0) {
            settings.timerSeconds = value;
        }
    }
    return settings;
}

// Vorn's median against an anchor's, and Vorn's slowest run against the anchor's fastest: the
// ratio that every run at least reached.
void PrintRatios(const std::vector<double>& vorn, const std::vector<double>& anchor) {
    // Rates are better when higher, so fraction 0.0 picks the slowest run and 1.0 the fastest.
    // Vorn at 240, 300, 330 against an anchor at 180, 200, 250 prints 200, 1.50 and 0.96.
    std::printf(" %14.0f %11.2f %11.2f", Bench::Median(anchor),
                Bench::Median(vorn) / Bench::Median(anchor),
                Bench::Percentile(vorn, 0.0) / Bench::Percentile(anchor, 1.0));
}

// The rates of each pool over the runs. The pools take turns to go first (run n starts with pool
// n modulo 3), so that none always runs on the caches, clock and scheduler state that another
// left behind.
std::array<std::vector<double>, 3> PoolRates(const Settings& settings, int producers) {
    using PoolRun = double (*)(int producers, int workers, int tasks);
    // The order here is the order of the returned array, which ComparePools unpacks by position;
    // change both together.
    constexpr std::array<PoolRun, 3> kPools = {&Bench::VornPoolTasksPerSecond,
                                               &Bench::PocoPoolTasksPerSecond,
                                               &Bench::PocoQueuedPoolTasksPerSecond};
    std::array<std::vector<double>, 3> rates;
    for (int run = 0; run < settings.runs; ++run) {
        for (std::size_t turn = 0; turn < kPools.size(); ++turn) {
            // Run 1 goes through pools 1, 2, 0. Five runs let pools 0 and 1 start twice and pool 2
            // once; a multiple of three shares the starts evenly.
            const std::size_t pool = (static_cast<std::size_t>(run) + turn) % kPools.size();
            // Each call builds its own pool and completion counter, so no task carries over into
            // the next measurement.
            rates[pool].push_back(kPools[pool](producers, settings.workers, settings.tasks));
        }
    }
    return rates;
}

void ComparePools(const Settings& settings) {
    std::printf(
        "Thread pool, %d workers, %d tiny tasks per run, median of %d runs, the pools "
        "taking turns to go first\n",
        settings.workers, settings.tasks, settings.runs);
    std::printf("  POCO retried: ThreadPool::start tried again while no thread is idle\n");
    std::printf(
        "  POCO queued: a NotificationQueue filled by the producers, emptied by the pool\n");
    std::printf("  %-9s %14s %14s %11s %11s %14s %11s %11s\n", "producers", "Vorn tasks/s",
                "retried", "Vorn/retr.", "worst", "queued", "Vorn/queued", "worst");
    // The tasks are split among the producers by whole division, 200000 over 8 giving 25000 each;
    // a remainder is neither posted nor counted in the rate.
    for (int producers : {1, 8}) {
        const auto [vorn, retried, queued] = PoolRates(settings, producers);
        // Starts a row that the two PrintRatios calls extend by three columns each, matching the
        // eight headings above.
        std::printf("  %-9d %14.0f", producers, Bench::Median(vorn));
        PrintRatios(vorn, retried);
        PrintRatios(vorn, queued);
        std::printf("\n");
    }
}

void CompareTimers(const Settings& settings) {
    // The heading below spells out this 10 ms as text, so the two must change together.
    const auto interval = std::chrono::milliseconds(10);
    const auto duration = std::chrono::seconds(settings.timerSeconds);
    std::printf(
        "\nPeriodic timer, 10 ms for %d s: lateness against the grid in ms "
        "(negative: early)\n",
        settings.timerSeconds);
    // The timers run one after the other, each blocking for the full duration, so they do not
    // compete and the default takes about ten seconds.
    const auto vorn = Bench::VornTimerLateness(interval, duration);
    const auto poco = Bench::PocoTimerLateness(interval, duration);
    std::printf("  %-8s %8s %10s %10s %10s\n", "timer", "calls", "median", "p99", "max");
    // A period that a timer skips leaves no sample, so lateness has to be read beside the number
    // of calls. With 500 samples p99 is element 494, from 0.99 * 499 + 0.5 cut down.
    std::printf("  %-8s %8zu %10.3f %10.3f %10.3f\n", "Vorn", vorn.size(), Bench::Median(vorn),
                Bench::Percentile(vorn, 0.99), Bench::Percentile(vorn, 1.0));
    std::printf("  %-8s %8zu %10.3f %10.3f %10.3f\n", "POCO", poco.size(), Bench::Median(poco),
                Bench::Percentile(poco, 0.99), Bench::Percentile(poco, 1.0));
    std::printf("  p99 ratio Vorn/POCO: %.2f (below 1: Vorn fires closer to its grid)\n",
                Bench::Percentile(vorn, 0.99) / Bench::Percentile(poco, 0.99));
}

}  // namespace

int main(int argc, char** argv) {
    const Settings settings = ReadSettings(argc, argv);
    // The standard library may report 0 here when the number is not known.
    std::printf("Hardware threads: %u\n\n", std::thread::hardware_concurrency());
    ComparePools(settings);
    CompareTimers(settings);
    return 0;
}
