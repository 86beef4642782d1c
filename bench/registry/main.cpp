// Reads and writes of one value of one hive: through the registry accessor (Vorn::WinRegistry),
// through the hive store below it (Vorn::Registry::Hive), and with the sqlite3 library directly
// (the yardstick, see sqlite_anchor.h). The three take turns within each round, in a changing
// order, on hives in a folder of their own; the figures are medians over the rounds, and the
// ratios are to the yardstick's median. Goals: reads at most 1.5 times, writes (one transaction
// each) at most 1.25 times.
//
//   build/bench/registry/vorn_bench_registry [--rounds N]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sqlite_anchor.h"
#include "vorn/registry/hive.h"
#include "vorn/system/win_registry.h"

namespace {

// One key in two spellings: a list of names for the hive store and the yardstick, a joined path
// for the accessor. Change them together, or the sides would work on different keys.
const std::vector<std::string> kKeyPath = {"Software", "Vorn", "Rpc", "VellixService"};
const std::string kKeyText = "Software\\Vorn\\Rpc\\VellixService";
const std::string kValueName = "Port";
// Each round yields one read sample and one write sample per side, averaged over this many calls.
constexpr int kReadsPerRound = 2000;
constexpr int kWritesPerRound = 100;

// Takes a copy, so sorting leaves the caller's samples in round order. The default 15 samples give
// index 7, the eighth smallest; an even count gives the upper of the two middle ones, and no
// samples give 0.
double Median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

// Microseconds per call of `operation`, run `count` times.
double MicrosecondsEach(int count, const std::function<void(int)>& operation) {
    // The clock is read only around the whole loop, so its cost is spread over the calls: 2000
    // calls in 5 ms give 2.5. The indirect call through std::function is included, equally for all
    // sides.
    const auto start = std::chrono::steady_clock::now();
    for (int index = 0; index < count; ++index) {
        operation(index);
    }
    const std::chrono::duration<double, std::micro> spent =
        std::chrono::steady_clock::now() - start;
    return spent.count() / count;
}

// Only the path differs from the machine hive's description, so both files are created with the
// same remaining settings.
Vorn::Registry::HiveFile AnchorHiveFile(const std::string& folder) {
    Vorn::Registry::HiveFile file = Vorn::Registry::MachineHiveFile();
    file.path = folder + "/anchor.db";
    return file;
}

// The same key and value in both hives, each made by the registry.
void FillHive(const Vorn::Registry::HiveFile& file) {
    // With the value in place before timing starts, reads find it from the first call and the
    // yardstick's writes update a row instead of adding one.
    auto hive = Vorn::Registry::Hive::Open(file, Vorn::Registry::Access::ReadWrite);
    hive->CreateKey(kKeyPath, true);
    hive->SetValue(kKeyPath, kValueName, Vorn::Registry::MakeDwordValue(8443));
}

// One contender. The functions receive the index of the call within its batch, which the writers
// store as the value; the vectors gain one entry per round, in microseconds per call.
struct Side {
    const char* name;
    std::function<void(int)> read;
    std::function<void(int)> write;
    std::vector<double> reads;
    std::vector<double> writes;
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = 15;
    // Advances by one argument, so the option is found at any position. Text that is not a number
    // reads as 0 and is raised to 1, so there is at least one sample for each median.
    for (int index = 1; index + 1 < argc; ++index) {
        if (std::strcmp(argv[index], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[index + 1]));
        }
    }
    char folderTemplate[] = "/tmp/vorn-bench-registry-XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = folderTemplate;
    // Has to precede the first registry call, so that the hives are made in the temporary folder.
    setenv("VORN_REGISTRY_DIR", folder.c_str(), 1);
    FillHive(Vorn::Registry::MachineHiveFile());
    FillHive(AnchorHiveFile(folder));

    // Collects something from every read and is printed at the end, so the compiler cannot drop
    // the reads. The accessor adds the value itself, the other two add its size in bytes.
    std::int64_t sink = 0;
    Vorn::WinRegistry accessorReader(Vorn::HKEY_LOCAL_MACHINE, kKeyText);
    Vorn::WinRegistry accessorWriter(Vorn::HKEY_LOCAL_MACHINE, kKeyText, false);
    // All handles are opened once, before the rounds, so opening is not part of any figure. The
    // accessor and the hive store use separate readers and writers, while the yardstick does both
    // on one connection.
    auto hiveReader =
        Vorn::Registry::Hive::Open(Vorn::Registry::MachineHiveFile(), Vorn::Registry::Access::Read);
    auto hiveWriter = Vorn::Registry::Hive::Open(Vorn::Registry::MachineHiveFile(),
                                                 Vorn::Registry::Access::ReadWrite);
    SqliteAnchor anchor(AnchorHiveFile(folder).path, kKeyPath);

    // The yardstick has to be pushed first, since the ratios below are taken to `sides[0]`. The
    // lambdas refer to the locals above, which therefore must live as long as this list.
    std::vector<Side> sides;
    sides.push_back({"sqlite3 (yardstick)",
                     [&](int) {
                         std::uint32_t type = 0;
                         sink += static_cast<std::int64_t>(anchor.Read(kValueName, type).size());
                     },
                     [&](int index) {
                         anchor.Write(kValueName, Vorn::Registry::kTypeDword,
                                      Vorn::Registry::MakeDwordValue(index).data);
                     },
                     {},
                     {}});
    sides.push_back({"registry accessor",
                     [&](int) { sink += accessorReader.GetInt(kValueName); },
                     [&](int index) { accessorWriter.SetInt(kValueName, index); },
                     {},
                     {}});
    sides.push_back(
        {"hive store",
         [&](int) {
             sink +=
                 static_cast<std::int64_t>(hiveReader->GetValue(kKeyPath, kValueName)->data.size());
         },
         [&](int index) {
             hiveWriter->SetValue(kKeyPath, kValueName, Vorn::Registry::MakeDwordValue(index));
         },
         {},
         {}});

    for (int round = 0; round < rounds; ++round) {
        for (std::size_t turn = 0; turn < sides.size(); ++turn) {
            // Rotates the starting side: round 0 runs 0, 1, 2, round 1 runs 1, 2, 0 and round 2
            // runs 2, 0, 1. Over 15 rounds each side takes each place five times, so drift or a
            // warm cache does not favour one of them.
            Side& side = sides[(turn + static_cast<std::size_t>(round)) % sides.size()];
            side.reads.push_back(MicrosecondsEach(kReadsPerRound, side.read));
            side.writes.push_back(MicrosecondsEach(kWritesPerRound, side.write));
        }
    }

    const double anchorRead = Median(sides[0].reads);
    const double anchorWrite = Median(sides[0].writes);
    std::printf("%d rounds of %d reads and %d writes each (medians, microseconds per call)\n",
                rounds, kReadsPerRound, kWritesPerRound);
    std::printf("%-22s %10s %8s %10s %8s\n", "", "read", "ratio", "write", "ratio");
    // A ratio above 1 means slower than the yardstick: 3 µs against its 2 µs prints 1.50. The
    // yardstick's own row is the 1.00 reference.
    for (const Side& side : sides) {
        const double read = Median(side.reads);
        const double write = Median(side.writes);
        std::printf("%-22s %10.2f %8.2f %10.2f %8.2f\n", side.name, read, read / anchorRead, write,
                    write / anchorWrite);
    }
    // The goals are printed for comparison only; the exit code does not depend on them.
    std::printf("goals: reads at most 1.50, writes at most 1.25 times the yardstick\n");
    std::printf("(checksum %lld)\n", static_cast<long long>(sink));
    std::filesystem::remove_all(folder);
    return 0;
}
