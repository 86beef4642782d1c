// VellixAssistant's start to idle, resident memory and idle CPU on a private X server, under Mesa's
// GL (llvmpipe) and under Qt Quick's software backend. Each figure is the median of several runs,
// printed with its range beside its goal, and beside it the same figures of a window that shows one
// line of text: the share of Qt Quick and the driver alone.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "assistant_run.h"
#include "desktop_rig/rig_process.h"
#include "vorn/test_support/process_figures.h"

namespace {

using AssistantBench::RunFigures;

constexpr double kStartGoalMs = 200;
constexpr long kIdleTicksGoal = 0;

struct Backend {
    const char* label;
    const char* quickBackend;
    double residentGoalMb;
};

constexpr Backend kBackends[] = {
    {"OpenGL (llvmpipe)", "", 90},
    {"QT_QUICK_BACKEND=software", "software", 40},
};

struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
};

Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    if (values.empty()) {
        return {};
    }
    return {values[values.size() / 2], values.front(), values.back()};
}

// A figure without a goal is shown for what it tells.
void PrintFigure(const std::string& name, const std::vector<double>& values, const char* unit,
                 std::optional<double> goal = std::nullopt) {
    const Spread spread = SpreadOf(values);
    std::cout << "  " << std::left << std::setw(28) << name << std::right << std::fixed
              << std::setprecision(1) << "median " << spread.median << " " << unit << " (range "
              << spread.low << "-" << spread.high << ", " << values.size() << " runs)";
    if (goal) {
        std::cout << ", goal <= " << *goal << " " << unit
                  << (spread.median <= *goal ? "  met" : "  MISSED");
    }
    std::cout << "\n";
}

struct Figures {
    std::vector<double> start, firstFrameResident, resident, ticks, cpuMs, sleeps;
};

Figures Collect(const char* label, int runs, const std::function<RunFigures()>& measure) {
    Figures all;
    for (int run = 0; run < runs; ++run) {
        const RunFigures figures = measure();
        if (!figures.problem.empty()) {
            std::cerr << label << ", run " << run + 1 << ": " << figures.problem << "\n";
        }
        if (figures.startMs >= 0) {
            all.start.push_back(figures.startMs);
        }
        if (figures.firstFrameResidentMb >= 0) {
            all.firstFrameResident.push_back(figures.firstFrameResidentMb);
        }
        if (figures.residentMb >= 0) {
            all.resident.push_back(figures.residentMb);
        }
        if (figures.idleTicks >= 0) {
            all.ticks.push_back(static_cast<double>(figures.idleTicks));
            all.cpuMs.push_back(figures.idleCpuMs);
            all.sleeps.push_back(static_cast<double>(figures.idleSleeps));
        }
    }
    return all;
}

void PrintFigures(const Figures& figures, const Backend& backend, int idleSeconds) {
    PrintFigure("start to first frame", figures.start, "ms", kStartGoalMs);
    PrintFigure("resident at first frame", figures.firstFrameResident, "MB",
                backend.residentGoalMb);
    PrintFigure("resident memory when idle", figures.resident, "MB", backend.residentGoalMb);
    PrintFigure("CPU over " + std::to_string(idleSeconds) + " idle s", figures.ticks, "ticks",
                kIdleTicksGoal);
    PrintFigure("the same in the scheduler's", figures.cpuMs, "ms");
    PrintFigure("threads woken meanwhile", figures.sleeps, "times");
}

// The assistant, then the bare window beside it: how much of each figure Qt Quick itself takes.
void MeasureBackend(const Backend& backend, const std::string& display, int runs, int idleSeconds) {
    const AssistantBench::RunSettings settings{display, backend.quickBackend, idleSeconds};
    const Figures assistant =
        Collect(backend.label, runs, [&] { return AssistantBench::MeasureRun(settings); });
    const Figures bare =
        Collect(backend.label, runs, [&] { return AssistantBench::MeasureBareWindow(settings); });
    std::cout << backend.label << ":\n";
    PrintFigures(assistant, backend, idleSeconds);
    std::cout << " one line of text in a window of the same size:\n";
    PrintFigures(bare, backend, idleSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    int idleSeconds = 10;
    std::string only;  // a backend's label word ("OpenGL", "software"): measure that one alone
    for (int index = 1; index + 1 < argc; index += 2) {
        const std::string option = argv[index];
        if (option == "--runs") {
            runs = std::max(1, std::atoi(argv[index + 1]));
        } else if (option == "--idle-seconds") {
            idleSeconds = std::max(1, std::atoi(argv[index + 1]));
        } else if (option == "--only") {
            only = argv[index + 1];
        }
    }
    // A full-HD screen: the assistant scales its screens to it (factor 1).
    DesktopRig::XvfbServer xvfb("1920x1080x24");
    if (!xvfb.Running()) {
        std::cerr << "no private X server: " << xvfb.Problem() << "\n";
        return 1;
    }
    std::cout << "load average before: " << Vorn::Testing::LoadAverages() << "\n";
    for (const Backend& backend : kBackends) {
        if (!only.empty() && std::string(backend.label).find(only) == std::string::npos) {
            continue;
        }
        MeasureBackend(backend, xvfb.Display(), runs, idleSeconds);
    }
    std::cout << "load average after: " << Vorn::Testing::LoadAverages() << "\n";
    return 0;
}
