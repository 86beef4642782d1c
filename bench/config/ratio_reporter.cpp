/*
 * Prints the usual console output while collecting medians, then a closing table of Vorn's time
 * divided by Poco's for each case. ReportRuns fills the map as results arrive, and Finalize reads
 * it after the last one, so the two sides of a case may come in either order.
 */
#include "ratio_reporter.h"

#include <cstdio>

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") {
            continue;
        }
        // "Case/Side/repeats:N" or "Case/Side": the first two parts name the pair.
        const std::string name = run.run_name.function_name;
        const std::size_t slash = name.find('/');
        if (slash == std::string::npos) {
            continue;
        }
        // "IniLoad2000/Vorn/repeats:15" gives case "IniLoad2000" and side "Vorn". Without a second
        // slash the length becomes huge, and substr stops at the end of the name.
        const std::string side = name.substr(slash + 1, name.find('/', slash + 1) - slash - 1);
        medians_[name.substr(0, slash)][side] =
            Median{run.GetAdjustedRealTime(), benchmark::GetTimeUnitString(run.time_unit)};
    }
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::printf("\n%-28s %14s %14s %12s\n", "case (median real time)", "Vorn", "Poco", "Vorn/Poco");
    for (const auto& entry : medians_) {
        const auto vorn = entry.second.find("Vorn");
        const auto poco = entry.second.find("Poco");
        if (vorn == entry.second.end() || poco == entry.second.end() || poco->second.time <= 0) {
            continue;
        }
        // Both sides of a case are measured in the same unit.
        std::printf("%-28s %11.1f %-2s %11.1f %-2s %12.3f\n", entry.first.c_str(),
                    vorn->second.time, vorn->second.unit, poco->second.time, poco->second.unit,
                    vorn->second.time / poco->second.time);
    }
}
