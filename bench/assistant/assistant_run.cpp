#include "assistant_run.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "desktop_rig/rig_process.h"
#include "vorn/fake_service/fake_service.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/process_figures.h"
#include "vorn/test_support/temp_folder.h"

namespace AssistantBench {

namespace {

using Clock = std::chrono::steady_clock;

// Matched as a substring of the child's output; bare_window.cpp prints the same words, so a change
// of wording must be made on both sides.
constexpr const char* kFirstFrameLine = "first frame of the main window";
constexpr auto kFirstFrameLimit = std::chrono::seconds(30);
constexpr auto kRingShown = std::chrono::milliseconds(500);
// Long enough for the ring's hiding and the window's start-up animations to end.
constexpr auto kSettle = std::chrono::seconds(3);

// The assistant's folders and settings, all below one temporary folder, in this process's
// environment (the assistant inherits it).
void PrepareEnvironment(const Vorn::Testing::TempFolder& folder, const RunSettings& settings) {
    for (const char* place : {"registry", "events", "data"}) {
        folder.MakeFolders(place);
    }
    // A user who has been through the first-run guide: the usual start.
    folder.Write("data/tavik/VellixAssistant/VellixAssistant.ini",
                 "[Vellix]\nshowUserGuid=false\n");
    setenv("DISPLAY", settings.display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Nothing here creates this socket path, so the child does not reach the desktop's own session
    // bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folder.Path("no-bus")).c_str(), 1);
    setenv("VORN_REGISTRY_DIR", folder.Path("registry").c_str(), 1);
    setenv("VORN_NAMED_EVENTS_DIR", folder.Path("events").c_str(), 1);
    setenv("APPDATA", folder.Path("data").c_str(), 1);
    setenv("PROGRAMDATA", folder.Path("data").c_str(), 1);
    setenv("VELLIX_REPORT_FIRST_FRAME", "1", 1);
    unsetenv("QT_SCALE_FACTOR");
    // Unsetting matters as much as setting: a value from the caller's shell or an earlier run in
    // this process would otherwise reach the child.
    if (settings.quickBackend.empty()) {
        unsetenv("QT_QUICK_BACKEND");
    } else {
        setenv("QT_QUICK_BACKEND", settings.quickBackend.c_str(), 1);
    }
}

// Starts a program and times it to the first frame of its main window (the line it prints then).
// False, with the problem said, when no first frame came.
bool StartToFirstFrame(std::unique_ptr<DesktopRig::RigProcess>& process,
                       std::vector<std::string> command, RunFigures& figures) {
    // Taken before the process is created, so the start time includes launching it.
    const auto started = Clock::now();
    process =
        std::make_unique<DesktopRig::RigProcess>(std::move(command), std::vector<std::string>{});
    const std::string line = process->WaitForLine(
        [](const std::string& text) { return text.find(kFirstFrameLine) != std::string::npos; },
        std::chrono::duration_cast<std::chrono::milliseconds>(kFirstFrameLimit));
    // A matching line contains the searched text and so cannot be empty; empty therefore means
    // that no match came.
    if (line.empty()) {
        figures.problem = "no first frame of the main window";
        return false;
    }
    // The clock is read before the memory, which keeps the cost of that reading out of the start
    // time.
    figures.startMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    figures.firstFrameResidentMb = Vorn::Testing::ResidentMegabytes(process->Pid());
    return true;
}

// Once the program has settled: its resident memory, then the CPU ticks it uses while idle.
void MeasureIdle(const DesktopRig::RigProcess& process, int idleSeconds, RunFigures& figures) {
    std::this_thread::sleep_for(kSettle);
    figures.residentMb = Vorn::Testing::ResidentMegabytes(process.Pid());
    // The three counters are read in the same order before and after the sleep, so each covers
    // nearly the same stretch.
    const long before = Vorn::Testing::CpuTicks(process.Pid());
    const double cpuBefore = Vorn::Testing::CpuMilliseconds(process.Pid());
    const long sleepsBefore = Vorn::Testing::Sleeps(process.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const long after = Vorn::Testing::CpuTicks(process.Pid());
    const double cpuAfter = Vorn::Testing::CpuMilliseconds(process.Pid());
    const long sleepsAfter = Vorn::Testing::Sleeps(process.Pid());
    // A negative reading marks a process that is gone; subtracting it would give a false figure,
    // so the idle figures stay at -1.
    if (before < 0 || after < 0 || cpuBefore < 0 || cpuAfter < 0 || sleepsBefore < 0 ||
        sleepsAfter < 0) {
        figures.problem = "the program ended while idle";
        return;
    }
    // The counters run from the program's start, so only the difference is idle use: 120 ticks
    // before and 125 after give 5.
    figures.idleTicks = after - before;
    figures.idleCpuMs = cpuAfter - cpuBefore;
    figures.idleSleeps = sleepsAfter - sleepsBefore;
}

}  // namespace

RunFigures MeasureRun(const RunSettings& settings) {
    RunFigures figures;
    Vorn::Testing::TempFolder folder("vellix-bench-assistant");
    PrepareEnvironment(folder, settings);
    Vorn::Testing::FakeService service;
    if (!service.Publish(Vorn::Rpc::Http)) {
        figures.problem = "the stand-in service's discovery record was not written";
        return figures;
    }

    // Declared after the folder and the service, so it is destroyed before them on every return
    // path.
    std::unique_ptr<DesktopRig::RigProcess> assistant;
    if (!StartToFirstFrame(assistant, {settings.assistantProgram, "--mainwindow"}, figures)) {
        return figures;
    }
    // The pushes below need a connected assistant to receive them.
    if (!Vorn::Testing::Eventually([&] { return service.OpenConnections() > 0; })) {
        figures.problem = "the assistant did not link to the stand-in service";
        return figures;
    }
    service.Push("/cursor", "{\"show\":true}");
    std::this_thread::sleep_for(kRingShown);
    service.Push("/cursor", "{\"show\":false}");
    MeasureIdle(*assistant, settings.idleSeconds, figures);
    return figures;
}

RunFigures MeasureBareWindow(const RunSettings& settings) {
    RunFigures figures;
    Vorn::Testing::TempFolder folder("vellix-bench-bare-window");
    PrepareEnvironment(folder, settings);
    std::unique_ptr<DesktopRig::RigProcess> window;
    if (StartToFirstFrame(window, {VELLIX_BENCH_BARE_WINDOW}, figures)) {
        MeasureIdle(*window, settings.idleSeconds, figures);
    }
    return figures;
}

}  // namespace AssistantBench
