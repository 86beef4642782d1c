// The dongle's input-path benchmark. The pen simulator and the stand-in hidapi library run in
// this process; the reader and receivers are the service's own.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "idle_reader.h"
#include "report_latency.h"

int main(int argc, char** argv) {
    std::size_t reports = 10000;
    int idleSeconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--reports") == 0) {
            reports = std::strtoul(argv[i + 1], nullptr, 10);
        } else if (std::strcmp(argv[i], "--idle-seconds") == 0) {
            idleSeconds = std::atoi(argv[i + 1]);
        }
    }
    RunReportLatency(reports);
    RunIdleReader(idleSeconds);
    return 0;
}
