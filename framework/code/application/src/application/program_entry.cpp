/*
 * Runs the application and turns a std::exception that escapes it into one line on standard error
 * and an exit code.
 */
#include "vorn/application/program_entry.h"

#include <exception>
#include <iostream>

namespace Vorn {

namespace {

constexpr int kFailedRunExitCode = 70;

}  // namespace

int RunApplication(Application& application, int argc, char** argv) {
    try {
        return application.Run(argc, argv);
    } catch (const std::exception& e) {
        // The exception type does not tell a bad command line from a failed run, so the
        // application's own flag decides.
        if (application.OptionProcessingFailed()) {
            std::cerr << application.GetName() << ": invalid command line: " << e.what()
                      << std::endl;
            return kOptionErrorExitCode;
        }
        // A phase that ran without the phase guard (application.stepexception false).
        std::cerr << application.GetName() << ": " << e.what() << std::endl;
        return kFailedRunExitCode;
    }
}

}  // namespace Vorn
