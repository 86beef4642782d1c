#pragma once

#include "vorn/application/application.h"

namespace Vorn {

// Exit code of a run whose command line could not be processed.
constexpr int kOptionErrorExitCode = 64;

// What a program's main returns: the application's Run with the process's arguments. An error
// that leaves Run ends the run in order, with its text on standard error, instead of an abort:
// an option error (already logged by option processing) with kOptionErrorExitCode, any other
// (a phase run without the phase guard) with 70.
int RunApplication(Application& application, int argc, char** argv);

}  // namespace Vorn
