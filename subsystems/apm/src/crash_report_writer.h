#pragma once

#include <string>

namespace Vorn::Platform {

// Writes a crash report when the process dies of a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGSYS, SIGTRAP): "<folder>/<program name>-<pid>-<unix time>.crash" (0600) with the
// signal, the program, its version, the process id and a backtrace. The process then dies of the
// signal as it would have. A thread that acts for another account when it crashes writes the
// report with the program's own ids, those it had at Install. Everything the handler needs is
// prepared at Install, so that the handler itself only calls what a signal handler may call.
class CrashReportWriter {
public:
    // Returns false when the handlers could not be installed.
    static bool Install(const std::string& folder, const std::string& program,
                        const std::string& version);
    // Puts back the handlers that were there before Install.
    static void Uninstall();
};

}  // namespace Vorn::Platform
