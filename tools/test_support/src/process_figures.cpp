#include "vorn/test_support/process_figures.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <vector>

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

// The sum of one figure, read from a file of each thread the process has now (of those named
// threadName only, when it is not empty); -1 when none can be read.
template <typename Figure>
Figure SumOverThreads(pid_t pid, const std::string& file,
                      const std::function<bool(std::istream&, Figure&)>& read,
                      const std::string& threadName = "") {
    std::error_code error;
    std::filesystem::directory_iterator threads("/proc/" + std::to_string(pid) + "/task", error);
    Figure sum = 0;
    bool any = false;
    for (; !error && threads != std::filesystem::directory_iterator(); threads.increment(error)) {
        if (!threadName.empty()) {
            std::ifstream comm(threads->path() / "comm");
            std::string name;
            if (!std::getline(comm, name) || name != threadName) {
                continue;
            }
        }
        std::ifstream stream(threads->path() / file);
        Figure figure = 0;
        if (read(stream, figure)) {
            sum += figure;
            any = true;
        }
    }
    return any ? sum : -1;
}

// The sum of the status lines that begin with any of these names.
bool ReadStatusFigures(std::istream& stream, const std::vector<std::string>& names, long& sum) {
    std::size_t found = 0;
    sum = 0;
    for (std::string line; std::getline(stream, line);) {
        for (const auto& name : names) {
            if (line.rfind(name, 0) == 0) {
                sum += std::stol(line.substr(name.size()));
                ++found;
            }
        }
    }
    return found == names.size();
}

const std::vector<std::string> kVoluntarySwitches = {"voluntary_ctxt_switches:"};
const std::vector<std::string> kAllSwitches = {"voluntary_ctxt_switches:",
                                               "nonvoluntary_ctxt_switches:"};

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
        return ReadStatusFigures(stream, kVoluntarySwitches, figure);
    });
}

long ContextSwitches(pid_t pid, const std::string& threadName) {
    return SumOverThreads<long>(
        pid, "status",
        [](std::istream& stream, long& figure) {
            return ReadStatusFigures(stream, kAllSwitches, figure);
        },
        threadName);
}

std::string LoadAverages() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace Vorn::Testing
