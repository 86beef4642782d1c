// Reading one key through five layers with one "${}" reference, and loading an INI file of
// 2,000 keys, for the framework's configuration classes and for POCO's.
//
//   build/bench/config/vorn_config_bench [--benchmark_repetitions=N]
#include <Poco/AutoPtr.h>
#include <Poco/Util/IniFileConfiguration.h>
#include <Poco/Util/LayeredConfiguration.h>
#include <Poco/Util/MapConfiguration.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "vorn/config/ini_file_configuration.h"
#include "vorn/config/layered_configuration.h"
#include "vorn/config/memory_configuration.h"

namespace {

// Layers are numbered 0 to 4, so index 2 is the middle one and kLayers - 1 the last. FillLayer
// depends on both positions, and with fewer than three layers "application.dir" would never be
// set.
constexpr int kLayers = 5;
constexpr int kKeysPerLayer = 40;
constexpr int kIniSections = 40;
constexpr int kIniKeysPerSection = 50;  // 2,000 keys in all
constexpr int kRepetitions = 15;

// The layer number in the prefix keeps the generated keys of different layers apart, so none hides
// another. Layer 2 and key 5, for example, give "layer2.group1.key5", as 5 % 4 is 1.
std::string LayerKey(int layer, int key) {
    return "layer" + std::to_string(layer) + ".group" + std::to_string(key % 4) + ".key" +
           std::to_string(key);
}

// The same contents for both libraries: every layer holds its own keys; the key read lives in
// the last layer asked and refers to a key of the middle layer.
template <typename SetString>
void FillLayer(int layer, SetString set) {
    for (int key = 0; key < kKeysPerLayer; ++key) {
        set(LayerKey(layer, key), "value " + std::to_string(key));
    }
    if (layer == 2) {
        set("application.dir", "/opt/vellix");
    }
    // Resolving this value needs a second lookup from the top: "log.path" is found in layer 4, its
    // reference in layer 2, and the result is "/opt/vellix/log".
    if (layer == kLayers - 1) {
        set("log.path", "${application.dir}/log");
    }
}

// The layers are filled before the timed loop, so the figure covers the lookup and the expansion
// of the reference but not the set-up.
void LayeredRead_Vorn(benchmark::State& state) {
    Vorn::LayeredConfiguration layered;
    for (int layer = 0; layer < kLayers; ++layer) {
        auto memory = std::make_shared<Vorn::MemoryConfiguration>();
        FillLayer(layer, [&](const std::string& key, const std::string& value) {
            memory->SetString(key, value);
        });
        layered.Add(memory, "layer" + std::to_string(layer), layer == 0, layer);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(layered.GetString("log.path"));
    }
    // Checked outside the timed loop. A wrong value turns the case into an error, so no time is
    // reported for a read that did not do the work.
    if (layered.GetString("log.path") != "/opt/vellix/log") {
        state.SkipWithError("wrong value");
    }
}

void LayeredRead_Poco(benchmark::State& state) {
    Poco::AutoPtr<Poco::Util::LayeredConfiguration> layered(new Poco::Util::LayeredConfiguration);
    for (int layer = 0; layer < kLayers; ++layer) {
        Poco::AutoPtr<Poco::Util::MapConfiguration> memory(new Poco::Util::MapConfiguration);
        FillLayer(layer, [&](const std::string& key, const std::string& value) {
            memory->setString(key, value);
        });
        // POCO searches lower priority numbers first, so passing the index makes layer 4, which
        // holds "log.path", the last one asked.
        layered->add(memory, layer);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(layered->getString("log.path"));
    }
    if (layered->getString("log.path") != "/opt/vellix/log") {
        state.SkipWithError("wrong value");
    }
}

// A 2,000-key INI file in a temporary folder, removed at the end of the run.
class IniFile {
public:
    IniFile() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vorn-bench-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string(".");
        path_ = folder_ + "/settings.ini";
        // The stream is local to the constructor, so the file is flushed and closed before a
        // loader can get its path.
        std::ofstream out(path_);
        out << "; generated for the benchmark\n";
        for (int section = 0; section < kIniSections; ++section) {
            out << "[section" << section << "]\n";
            for (int key = 0; key < kIniKeysPerSection; ++key) {
                // Values count on across sections: key 0 of section 1 gets 1 * 50 + 0 = 50, and
                // key 49 of section 39 gets 1999.
                out << "key" << key << " = some value " << section * kIniKeysPerSection + key
                    << "\n";
            }
        }
    }
    ~IniFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
};

// The file is written on the first call and shared by both load cases, which therefore parse the
// same bytes. A run filtered to the layered cases never creates it.
const IniFile& SharedIniFile() {
    static const IniFile file;
    return file;
}

// Each iteration builds and destroys a whole configuration, so the time includes releasing the
// 2,000 keys as well as reading and parsing them.
void IniLoad_Vorn(benchmark::State& state) {
    const std::string& path = SharedIniFile().Path();
    for (auto _ : state) {
        Vorn::IniFileConfiguration ini(path);
        benchmark::DoNotOptimize(&ini);
    }
    Vorn::IniFileConfiguration check(path);
    // 40 sections of 50 keys must give 2,000 entries; a lost or merged key changes the count.
    if (check.Snapshot().size() != kIniSections * kIniKeysPerSection) {
        state.SkipWithError("wrong key count");
    }
}

// POCO's configurations are reference-counted and live on the heap, so this side's time also
// includes one allocation and its release by AutoPtr.
void IniLoad_Poco(benchmark::State& state) {
    const std::string& path = SharedIniFile().Path();
    for (auto _ : state) {
        Poco::AutoPtr<Poco::Util::IniFileConfiguration> ini(
            new Poco::Util::IniFileConfiguration(path));
        benchmark::DoNotOptimize(ini.get());
    }
    Poco::AutoPtr<Poco::Util::IniFileConfiguration> check(
        new Poco::Util::IniFileConfiguration(path));
    // This is the last key written, so a load that stopped early would not have it.
    if (!check->hasProperty("section39.key49")) {
        state.SkipWithError("missing key");
    }
}

// The names must keep the form "case/side" with the sides spelled "Vorn" and "Poco", because
// RatioReporter pairs the medians by them. The repetitions supply the median aggregate that it
// reads.
BENCHMARK(LayeredRead_Vorn)
    ->Name("LayeredRead5/Vorn")
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly();
BENCHMARK(LayeredRead_Poco)
    ->Name("LayeredRead5/Poco")
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly();
// Both load cases must use the same unit: the reporter divides the two figures as they are,
// without converting.
BENCHMARK(IniLoad_Vorn)
    ->Name("IniLoad2000/Vorn")
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(IniLoad_Poco)
    ->Name("IniLoad2000/Poco")
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Repetitions of the two sides are interleaved, so a busy machine slows both alike; a flag
    // given on the command line comes later and wins.
    std::vector<char*> args(argv, argv + argc);
    // The argument list holds a pointer into this string, so it must stay alive and unchanged
    // while the flags are parsed.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    // Initialize takes out the flags it knows and lowers the count; whatever is left after the
    // program name is unknown and ends the run with 1.
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
