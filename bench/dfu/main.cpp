// Secure DFU throughput: one firmware package (a 141-byte init packet and a 200 KB image by
// default) written by the upgrader, with its real 5 ms pause after each packet, to the simulated
// bootloader over each link, while busy loops hold half the processors (a loaded machine wakes a
// sleeper late). Prints link bytes per firmware byte, time per KB and the floor the pause sets
// (one 50-byte packet per 5 ms), and the process's CPU time during the transfer: medians of the
// runs.
//
// Run by hand: build/bench/dfu/vellix_bench_dfu [--image-bytes N] [--links dongle,ble,sim]
//              [--runs N] [--busy-loops N]

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "busy_loops.h"
#include "dfu_rig/dfu_link.h"
#include "dfu_rig/upgrade_run.h"
#include "libs/common/receiver/typed_receivers.h"
#include "libs/dfu/dfu_firmware_upgrader.h"
#include "libs/dongle/hid_dongle_models.h"
#include "libs/dongle/receiver_dongle.h"
#include "libs/dongle/sender_dongle.h"
#include "pen_simulator/pen_simulator.h"

namespace {

constexpr std::size_t kInitPacketBytes = 141;
constexpr auto kRunLimit = std::chrono::minutes(10);

struct Figures {
    bool finished = false;
    double seconds = 0;
    double cpuSeconds = 0;
};

// The median run by transfer time, or a failed run when any failed.
Figures MedianRun(std::vector<Figures> runs) {
    for (const auto& run : runs) {
        if (!run.finished) {
            return run;
        }
    }
    std::sort(runs.begin(), runs.end(),
              [](const Figures& a, const Figures& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

// The first three figures of /proc/loadavg, to say how busy the machine was.
std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One upgrade from Start to its end.
// closeLink ends the link's receiving thread before the upgrader is dropped.
Figures Upgrade(const std::shared_ptr<libs::common::sender::Sender>& sender,
                const std::shared_ptr<libs::common::receiver::ReceiverDFU>& receiver,
                const std::filesystem::path& package, const std::function<void()>& closeLink) {
    auto events = std::make_shared<dfu_rig::RecordingEvents>();
    auto upgrader = std::make_shared<libs::dfu::DFUFirmwareUpgrader>(sender, receiver);
    upgrader->SetEvent(events);
    Figures figures;
    if (!upgrader->Initialize(package)) {
        return figures;
    }
    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    upgrader->Start();
    events->WaitForEnd(1, std::chrono::duration_cast<std::chrono::milliseconds>(kRunLimit));
    figures.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.cpuSeconds = CpuSeconds() - cpuBefore;
    figures.finished = events->Finished() == 1 && events->Exceptions().empty();
    for (const auto& text : events->Exceptions()) {
        std::printf("  failure: %s\n", text.c_str());
    }
    closeLink();
    upgrader->Stop();
    upgrader->ClearControllers();
    return figures;
}

void Print(const char* link, const std::vector<Figures>& runs, std::uint64_t firmwareBytes,
           std::uint64_t linkBytes) {
    const Figures figures = MedianRun(runs);
    const std::uint64_t packets =
        (kInitPacketBytes + 49) / 50 + (firmwareBytes - kInitPacketBytes + 49) / 50;
    const double floorSeconds = static_cast<double>(packets) * 0.005;
    const double kb = static_cast<double>(firmwareBytes) / 1024.0;
    std::printf("%-30s %s (median of %zu)\n", link, figures.finished ? "finished" : "FAILED",
                runs.size());
    if (linkBytes > 0) {
        std::printf("  link bytes per firmware byte  %.3f\n",
                    static_cast<double>(linkBytes) / static_cast<double>(firmwareBytes));
    }
    std::printf("  time per KB                   %.2f ms\n", figures.seconds * 1000.0 / kb);
    std::printf("  floor per KB (5 ms/packet)    %.2f ms\n", floorSeconds * 1000.0 / kb);
    std::printf("  over the floor                %+.2f %%  (runs:",
                (figures.seconds / floorSeconds - 1.0) * 100.0);
    for (const auto& run : runs) {
        std::printf(" %+.2f", (run.seconds / floorSeconds - 1.0) * 100.0);
    }
    std::printf(")\n");
    std::printf("  CPU during the transfer       %.1f %% of one core\n",
                figures.cpuSeconds / figures.seconds * 100.0);
}

// One upgrade over a fresh simulated bootloader behind the rig's link; linkBytes gains its bytes.
Figures RunRigLinkOnce(bool ble, const std::filesystem::path& package, std::uint64_t& linkBytes) {
    auto target = std::make_shared<pen_simulator::SecureDfuTarget>();
    auto receiver = std::make_shared<libs::common::receiver::ReceiverDFU>();
    std::shared_ptr<dfu_rig::DfuLink> link;
    if (ble) {
        link = std::make_shared<dfu_rig::BleDfuLink>(target, receiver);
    } else {
        link = std::make_shared<dfu_rig::DongleDfuLink>(target, receiver);
    }
    const Figures figures = Upgrade(link, receiver, package, [&link] { link->Close(); });
    linkBytes = link->LinkBytes();
    return figures;
}

void RunRigLink(bool ble, const std::filesystem::path& package, std::uint64_t firmwareBytes,
                int runs) {
    std::vector<Figures> figures;
    std::uint64_t linkBytes = 0;
    for (int run = 0; run < runs; ++run) {
        figures.push_back(RunRigLinkOnce(ble, package, linkBytes));
    }
    Print(ble ? "Bluetooth LE (rig)" : "dongle (rig)", figures, firmwareBytes, linkBytes);
}

// The whole dongle path: hidapi (the stand-in library) and the pen simulator's reading thread.
void RunSimulatorDongle(const std::filesystem::path& package, std::uint64_t firmwareBytes) {
    dfu_rig::TempFolder socketFolder;
    setenv(pen_simulator::kSocketFolderVariable, socketFolder.Path().c_str(), 1);
    pen_simulator::PenSimulator sim(socketFolder.Path());
    sim.Present(pen_simulator::Dongle::External);
    sim.AttachPen(pen_simulator::Dongle::External, pen_simulator::PenProfile{});
    auto reader = std::make_shared<libs::dongle::ReceiverDongle>();
    reader->SetDongle(libs::dongle::CreateHidDongle(libs::dongle::DongleKind::External));
    auto receiver = std::make_shared<libs::common::receiver::ReceiverDFU>();
    reader->AddReceiver(libs::common::receiver::Receiver::Type::Dfu, receiver);
    if (!reader->StartListen()) {
        std::printf("dongle (pen simulator): the dongle does not open\n");
        return;
    }
    auto sender = std::make_shared<libs::dongle::SenderDongle>(reader->GetDongle().lock());
    const std::vector<Figures> figures = {
        Upgrade(sender, receiver, package, [&reader] { reader->StopListen(); })};
    // Every frame the dongle carries is a 65-byte output report.
    Print("dongle (pen simulator)", figures, firmwareBytes, sim.Frames().size() * 65);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t imageBytes = 200 * 1024;
    std::string links = "dongle,ble,sim";
    int runs = 5;
    unsigned busyLoops = std::thread::hardware_concurrency() / 2;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--image-bytes") == 0) {
            imageBytes = std::strtoul(argv[i + 1], nullptr, 10);
        } else if (std::strcmp(argv[i], "--links") == 0) {
            links = argv[i + 1];
        } else if (std::strcmp(argv[i], "--runs") == 0) {
            runs = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--busy-loops") == 0) {
            busyLoops = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
        }
    }
    dfu_rig::TempFolder package;
    package.Write("bench.dat", dfu_rig::Pattern(kInitPacketBytes, 1));
    package.Write("bench.bin", dfu_rig::Pattern(imageBytes, 2));
    const std::uint64_t firmwareBytes = kInitPacketBytes + imageBytes;
    const dfu_bench::BusyLoops busy(busyLoops);
    std::printf("Secure DFU: %zu-byte init packet and %zu-byte image, 5 ms after each packet\n",
                kInitPacketBytes, imageBytes);
    std::printf("Busy loops: %u of %u processors; load average at start: %s\n", busy.Count(),
                std::thread::hardware_concurrency(), LoadAverage().c_str());
    if (links.find("dongle") != std::string::npos) {
        RunRigLink(false, package.Path(), firmwareBytes, runs);
    }
    if (links.find("ble") != std::string::npos) {
        RunRigLink(true, package.Path(), firmwareBytes, runs);
    }
    if (links.find("sim") != std::string::npos) {
        RunSimulatorDongle(package.Path(), firmwareBytes);
    }
    return 0;
}
