#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Console output as usual, then, for each pair of benchmarks named "<case>/Vorn" and
// "<case>/Poco", the ratio of their median real times (below 1: Vorn is faster).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    struct Median {
        double time = 0;
        const char* unit = "";
    };
    std::map<std::string, std::map<std::string, Median>> medians_;  // case -> side -> median
};
