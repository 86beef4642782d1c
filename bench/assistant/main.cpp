// VellixAssistant's start to its first frame, resident memory and idle CPU on a private X server,
// under Mesa's GL (llvmpipe) and under Qt Quick's software backend, each beside the same figures of
// a window that shows one line of text: the share of Qt Quick and the driver alone, and the anchor
// of the goals (start at most 1.5 times the window's, memory at most the window's + 20 MB). The two
// programs take turns, so that the machine's load weighs on both alike; each figure is the median
// of several runs, printed with its range.
#include <algorithm>
#include <cstdlib>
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

constexpr double kStartGoalRatio = 1.5;
constexpr double kResidentGoalExtraMb = 20;
constexpr long kIdleTicksGoal = 0;

struct Backend {
    const char* label;
    const char* quickBackend;
};

constexpr Backend kBackends[] = {
    {"OpenGL (llvmpipe)", ""},
    {"QT_QUICK_BACKEND=software", "software"},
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

// A figure without a goal is shown for what it tells (the anchor's own figures).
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

void Add(Figures& all, const RunFigures& figures, const std::string& label, int run) {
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

// The assistant's goals follow from the bare window's medians; the window's own figures are
// printed without goals, except idle CPU, which is zero for both.
void PrintFigures(const Figures& figures, const Figures* anchor, int idleSeconds) {
    std::optional<double> startGoal;
    std::optional<double> firstFrameResidentGoal;
    std::optional<double> residentGoal;
    if (anchor != nullptr) {
        startGoal = SpreadOf(anchor->start).median * kStartGoalRatio;
        firstFrameResidentGoal = SpreadOf(anchor->firstFrameResident).median + kResidentGoalExtraMb;
        residentGoal = SpreadOf(anchor->resident).median + kResidentGoalExtraMb;
    }
    PrintFigure("start to first frame", figures.start, "ms", startGoal);
    PrintFigure("resident at first frame", figures.firstFrameResident, "MB",
                firstFrameResidentGoal);
    PrintFigure("resident memory when idle", figures.resident, "MB", residentGoal);
    PrintFigure("CPU over " + std::to_string(idleSeconds) + " idle s", figures.ticks, "ticks",
                kIdleTicksGoal);
    PrintFigure("the same in the scheduler's", figures.cpuMs, "ms");
    PrintFigure("threads woken meanwhile", figures.sleeps, "times");
}

// The assistant and the bare window in turns: how much of each figure Qt Quick itself takes.
void MeasureBackend(const Backend& backend, const std::string& display, int runs, int idleSeconds,
                    const std::string& program) {
    AssistantBench::RunSettings settings{display, backend.quickBackend, idleSeconds};
    if (!program.empty()) {
        settings.assistantProgram = program;
    }
    Figures assistant;
    Figures bare;
    for (int run = 0; run < runs; ++run) {
        Add(assistant, AssistantBench::MeasureRun(settings), backend.label, run);
        Add(bare, AssistantBench::MeasureBareWindow(settings),
            std::string(backend.label) + ", bare window", run);
    }
    std::cout << backend.label << ":\n";
    PrintFigures(assistant, &bare, idleSeconds);
    if (!assistant.start.empty() && !bare.start.empty()) {
        std::cout << "  start ratio to the bare window: " << std::setprecision(2)
                  << SpreadOf(assistant.start).median / SpreadOf(bare.start).median << "\n";
    }
    std::cout << " one line of text in a window of the same size:\n";
    PrintFigures(bare, nullptr, idleSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    int idleSeconds = 10;
    std::string only;     // a backend's label word ("OpenGL", "software"): measure that one alone
    std::string program;  // another build of the assistant (or a script that starts one)
    for (int index = 1; index + 1 < argc; index += 2) {
        const std::string option = argv[index];
        if (option == "--runs") {
            runs = std::max(1, std::atoi(argv[index + 1]));
        } else if (option == "--idle-seconds") {
            idleSeconds = std::max(1, std::atoi(argv[index + 1]));
        } else if (option == "--only") {
            only = argv[index + 1];
        } else if (option == "--assistant") {
            program = argv[index + 1];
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
        MeasureBackend(backend, xvfb.Display(), runs, idleSeconds, program);
    }
    std::cout << "load average after: " << Vorn::Testing::LoadAverages() << "\n";
    return 0;
}
