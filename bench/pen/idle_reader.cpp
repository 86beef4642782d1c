/*
 * Measures what listening costs when nothing arrives. A ReceiverDongle is started on a simulated
 * dongle that is present but sends no reports, and CPU time is sampled before and after a sleep,
 * once for the reader thread and once for the whole process. The simulator's read counter, sampled
 * around the same interval, tells how often the dongle was read meanwhile.
 */
#include "idle_reader.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench_rig.h"
#include "libs/dongle/hid_dongle_models.h"
#include "libs/dongle/receiver_dongle.h"

namespace {

// CPU seconds of this process's thread with the given name, -1 when none. The scheduler's run
// time (schedstat) is exact; the tick-sampled user and system times would charge a thread that
// wakes on the timer tick a whole tick per wake-up.
double ThreadCpuSeconds(const std::string& name) {
    // Every thread has a folder here, and its comm file holds the thread's name. The kernel keeps
    // 15 characters of a name, so "DongleReader" fits whole.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        std::getline(comm, taskName);
        if (taskName != name) {
            continue;
        }
        std::ifstream schedstat(task.path() / "schedstat");
        // The first field is the time spent on a CPU: 2500000 ns gives 0.0025 s.
        unsigned long long runNanoseconds = 0;
        schedstat >> runNanoseconds;
        return runNanoseconds / 1e9;
    }
    return -1;
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

void RunIdleReader(int seconds) {
    BenchRig rig;
    rig.Sim().Present(pen_simulator::Dongle::External);
    libs::dongle::ReceiverDongle receiver;
    receiver.SetDongle(libs::dongle::CreateHidDongle(libs::dongle::DongleKind::External));
    if (!receiver.StartListen()) {
        std::printf("idle reader: the simulated dongle did not open\n");
        return;
    }
    // Keeps start-up work out of the measured interval.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Queried before the first CPU samples, and again after the last ones, so that the queries'
    // own cost stays out of the CPU figures.
    auto statsBefore = rig.Sim().QueryStats(std::chrono::seconds(5));
    const double readerBefore = ThreadCpuSeconds("DongleReader");
    const double processBefore = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double readerAfter = ThreadCpuSeconds("DongleReader");
    const double processAfter = ProcessCpuSeconds();
    auto statsAfter = rig.Sim().QueryStats(std::chrono::seconds(5));
    receiver.StopListen();
    // Percentages are of one core: 0.02 s over 10 s prints as 0.200%.
    std::printf(
        "idle reader over %d s: reader thread %.3f s CPU (%.3f%%), whole process %.3f s "
        "(%.3f%%)\n",
        seconds, readerAfter - readerBefore, 100.0 * (readerAfter - readerBefore) / seconds,
        processAfter - processBefore, 100.0 * (processAfter - processBefore) / seconds);
    if (statsBefore && statsAfter) {
        std::printf("idle reader: %llu reads in %d s\n",
                    static_cast<unsigned long long>(statsAfter->reads - statsBefore->reads),
                    seconds);
    }
}
