#pragma once

#include <string>

namespace AssistantBench {

// What one start of the assistant gave; a figure is negative when the run did not get that far,
// and `problem` then says why.
struct RunFigures {
    double startMs = -1;
    double firstFrameResidentMb = -1;
    double residentMb = -1;
    long idleTicks = -1;
    double idleCpuMs = -1;  // the same stretch as the scheduler counts it, finer than ticks
    long idleSleeps = -1;   // how often its threads were woken meanwhile
    std::string problem;
};

struct RunSettings {
    std::string display;
    // QT_QUICK_BACKEND for the assistant; empty leaves Qt Quick on OpenGL (Mesa's llvmpipe here).
    std::string quickBackend;
    int idleSeconds = 10;
    // The program measured; another build of the assistant can be measured beside the window.
    std::string assistantProgram = VELLIX_ASSISTANT_PROGRAM;
};

// Starts the assistant with --mainwindow against a stand-in service in a fresh data folder whose
// settings skip the first-run guide; times it to the first frame of its main window, shows and
// hides the air-mouse ring through the service's push, lets it settle, then reads its resident
// memory and the CPU (ticks, milliseconds) and wake-ups it uses over the idle seconds.
RunFigures MeasureRun(const RunSettings& settings);

// The same figures for a window of the main window's size with one line of text (the bench's
// bare_window program), in the same environment: what Qt Quick alone needs.
RunFigures MeasureBareWindow(const RunSettings& settings);

}  // namespace AssistantBench
