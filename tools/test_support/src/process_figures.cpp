#include "vorn/test_support/process_figures.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

namespace Vorn::Testing {

double ResidentMegabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return -1;
}

long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)),
                           std::istreambuf_iterator<char>());
    // The command name may hold blanks and parentheses: the fields count from after its last ')'.
    const std::size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos) {
        return -1;
    }
    std::istringstream fields(text.substr(nameEnd + 1));
    std::string field;
    long ticks = 0;
    // Field 3 (the state) comes first; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index >= 14) {
            ticks += std::stol(field);
        }
    }
    return ticks;
}

namespace {

// The sum of one figure, read from a file of each thread the process has now; -1 when none can be
// read.
template <typename Figure>
Figure SumOverThreads(pid_t pid, const std::string& file,
                      const std::function<bool(std::istream&, Figure&)>& read) {
    std::error_code error;
    std::filesystem::directory_iterator threads("/proc/" + std::to_string(pid) + "/task", error);
    Figure sum = 0;
    bool any = false;
    for (; !error && threads != std::filesystem::directory_iterator(); threads.increment(error)) {
        std::ifstream stream(threads->path() / file);
        Figure figure = 0;
        if (read(stream, figure)) {
            sum += figure;
            any = true;
        }
    }
    return any ? sum : -1;
}

}  // namespace

double CpuMilliseconds(pid_t pid) {
    // The first field of schedstat: nanoseconds on a CPU.
    return SumOverThreads<double>(pid, "schedstat", [](std::istream& stream, double& figure) {
        double nanoseconds = 0;
        if (!(stream >> nanoseconds)) {
            return false;
        }
        figure = nanoseconds / 1e6;
        return true;
    });
}

long Sleeps(pid_t pid) {
    // Each voluntary switch is the thread giving up the CPU to wait.
    return SumOverThreads<long>(pid, "status", [](std::istream& stream, long& figure) {
        const std::string name = "voluntary_ctxt_switches:";
        for (std::string line; std::getline(stream, line);) {
            if (line.rfind(name, 0) == 0) {
                figure = std::stol(line.substr(name.size()));
                return true;
            }
        }
        return false;
    });
}

std::string LoadAverages() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace Vorn::Testing
