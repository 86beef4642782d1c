#include "crash_report_writer.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "vorn/identity/program_identity.h"

namespace Vorn::Platform {
namespace {

struct FatalSignal {
    int number;
    const char* name;
};
constexpr FatalSignal kFatalSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"},  {SIGILL, "SIGILL"},
    {SIGABRT, "SIGABRT"}, {SIGSYS, "SIGSYS"}, {SIGTRAP, "SIGTRAP"}};
constexpr std::size_t kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
constexpr std::size_t kTextLimit = 4096;
constexpr std::size_t kAlternateStackSize = 64 * 1024;

// Prepared at Install; the handler only reads it.
struct Prepared {
    char pathPrefix[kTextLimit];  // "<folder>/<program name>-"
    char details[kTextLimit];     // "program: ...\nversion: ...\n"
    struct sigaction previous[kSignalCount];
    ProgramIdentity identity;  // the program's own ids, which the report folder is for
    bool installed;
};
Prepared prepared;
char alternateStack[kAlternateStackSize];

void Append(char* target, std::size_t capacity, const char* text) {
    const std::size_t used = std::strlen(target);
    std::size_t i = 0;
    for (; text[i] != '\0' && used + i + 1 < capacity; ++i) {
        target[used + i] = text[i];
    }
    target[used + i] = '\0';
}

// Decimal digits of value, for use inside the handler.
void AppendNumber(char* target, std::size_t capacity, long long value) {
    char digits[24];
    int length = 0;
    const bool negative = value < 0;
    unsigned long long rest = negative ? 0ull - static_cast<unsigned long long>(value)
                                       : static_cast<unsigned long long>(value);
    do {
        digits[length++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    char text[26];
    int at = 0;
    if (negative) {
        text[at++] = '-';
    }
    while (length > 0) {
        text[at++] = digits[--length];
    }
    text[at] = '\0';
    Append(target, capacity, text);
}

void WriteText(int fd, const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0) {
            return;
        }
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

const char* SignalName(int number) {
    for (const auto& fatal : kFatalSignals) {
        if (fatal.number == number) {
            return fatal.name;
        }
    }
    return "?";
}

void WriteReport(int number) {
    char path[kTextLimit] = {};
    Append(path, sizeof path, prepared.pathPrefix);
    AppendNumber(path, sizeof path, ::getpid());
    Append(path, sizeof path, "-");
    AppendNumber(path, sizeof path, static_cast<long long>(::time(nullptr)));
    Append(path, sizeof path, ".crash");
    // For the program's account alone; O_EXCL never follows a link put under the
    // name.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    char head[256] = {};
    Append(head, sizeof head, "signal: ");
    AppendNumber(head, sizeof head, number);
    Append(head, sizeof head, " (");
    Append(head, sizeof head, SignalName(number));
    Append(head, sizeof head, ")\npid: ");
    AppendNumber(head, sizeof head, ::getpid());
    Append(head, sizeof head, "\n");
    WriteText(fd, head);
    WriteText(fd, prepared.details);
    WriteText(fd, "backtrace:\n");
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
}

void OnFatalSignal(int number, siginfo_t*, void*) {
    // The crashing thread may be acting for another account (a display connection
    // made as the session's user, a job run with the user's rights), which cannot
    // reach the program's report folder: it writes as the program again. Only
    // this thread changes, and the process ends.
    ReturnToProgramIdentity(prepared.identity);
    WriteReport(number);
    // Die of the same signal, as the process would have without us.
    ::signal(number, SIG_DFL);
    ::raise(number);
}

}  // namespace

bool CrashReportWriter::Install(const std::string& folder, const std::string& program,
                                const std::string& version) {
    if (prepared.installed) {
        return true;
    }
    std::memset(prepared.pathPrefix, 0, sizeof prepared.pathPrefix);
    std::memset(prepared.details, 0, sizeof prepared.details);
    const std::string programName = program.substr(program.find_last_of('/') + 1);
    Append(prepared.pathPrefix, kTextLimit, (folder + "/" + programName + "-").c_str());
    Append(prepared.details, kTextLimit,
           ("program: " + program + "\nversion: " + version + "\n").c_str());
    prepared.identity = ReadProgramIdentity();

    // The first backtrace loads what it needs; in the handler that would not be
    // safe.
    void* warmUp[1];
    ::backtrace(warmUp, 1);
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack,
                  nullptr);  // lets a stack overflow still be reported on this thread

    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (::sigaction(kFatalSignals[i].number, &action, &prepared.previous[i]) != 0) {
            return false;
        }
    }
    prepared.installed = true;
    return true;
}

void CrashReportWriter::Uninstall() {
    if (!prepared.installed) {
        return;
    }
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        ::sigaction(kFatalSignals[i].number, &prepared.previous[i], nullptr);
    }
    prepared.installed = false;
}

}  // namespace Vorn::Platform
