/*
 * Points the memory and processor readers at small files in a temporary tree, so that the expected
 * figures do not depend on the machine. The fixture's constructor sets the paths and writes the
 * memory figures and the module table; a test then adds the memory block or processor folders it
 * needs before it calls a reader. The last test hands text straight to the parsers.
 */
#include "system/impl/machine_sources.h"

#include <gtest/gtest.h>

#include <string>

#include "temp_tree.h"

namespace {

using Vorn::Linux::MachineSources;

// A Memory Device structure of 0x22 bytes with the given Size word and no strings.
std::string MemoryDevice(uint16_t sizeWord) {
    std::string bytes(0x22, '\0');
    bytes[0] = 17;
    // The length byte must match the 0x22 bytes built above, since the string area is found by
    // skipping that many.
    bytes[1] = 0x22;
    // The word is stored low byte first and counts MiB: 8192 is 0x2000, written as 00 20, and
    // reads back as 8388608 kB.
    bytes[0x0C] = static_cast<char>(sizeWord & 0xFF);
    bytes[0x0D] = static_cast<char>(sizeWord >> 8);
    return bytes + std::string(2, '\0');
}

class MachineFixture : public ::testing::Test {
protected:
    MachineFixture() {
        sources.memInfoFile = tree.Path("meminfo");
        sources.memoryBlockFolder = tree.Path("memory");
        sources.dmiTableFile = tree.Path("DMI");
        sources.cpuInfoFile = tree.Path("cpuinfo");
        sources.cpuFolder = tree.Path("cpu");
        tree.Write("meminfo", "MemTotal:       24682156 kB\nMemFree: 1 kB\nSwapTotal:  2048 kB\n");
        // Two 8 GiB modules and an empty slot.
        tree.Write("DMI", MemoryDevice(8192) + MemoryDevice(0) + MemoryDevice(8192) +
                              std::string("\x7f\x04\xff\xff\0\0", 6));
    }
    void WriteMemoryBlocks(int online, int offline) {
        // The block size is hexadecimal without a prefix: 8000000 is 134217728 bytes, or 128 MiB.
        tree.Write("memory/block_size_bytes", "8000000\n");
        for (int i = 0; i < online + offline; ++i) {
            tree.Write("memory/memory" + std::to_string(i) + "/state",
                       i < online ? "online\n" : "offline\n");
        }
    }

    TempTree tree;
    MachineSources sources;
};

TEST_F(MachineFixture, InstalledMemoryComesFromOnlineBlocksAndModulesOnlyWhenAsked) {
    WriteMemoryBlocks(192, 2);
    auto info = Vorn::Linux::ReadMemoryInfo(false, sources);
    EXPECT_EQ(info.physicalKb, 24682156u);
    EXPECT_EQ(info.pageFileKb, 2048u);
    // The 192 online blocks give 25165824 kB. The two modules would give 16777216 kB, so this also
    // shows that the blocks take precedence.
    EXPECT_EQ(info.installedKb, 192u * 128 * 1024);
    EXPECT_TRUE(info.devices.empty());

    auto withDevices = Vorn::Linux::ReadMemoryInfo(true, sources);
    EXPECT_EQ(withDevices.installedKb, 192u * 128 * 1024);
    // The table has three module structures, but the one with size 0 is an empty slot and is
    // dropped.
    ASSERT_EQ(withDevices.devices.size(), 2u);
    EXPECT_EQ(withDevices.devices[0].sizeKb, 8388608u);
}

TEST_F(MachineFixture, InstalledMemoryIsTheModuleSumWhenTheKernelDoesNotSay) {
    // No block folder was written, so the reader turns to the module table, and the devices are
    // filled although they were not asked for.
    auto info = Vorn::Linux::ReadMemoryInfo(false, sources);
    EXPECT_EQ(info.installedKb, 2u * 8388608);
    EXPECT_EQ(info.devices.size(), 2u);
}

TEST_F(MachineFixture, MissingFilesGiveZeros) {
    MachineSources missing;
    missing.memInfoFile = tree.Path("none");
    missing.memoryBlockFolder = tree.Path("none");
    missing.dmiTableFile = tree.Path("none");
    auto info = Vorn::Linux::ReadMemoryInfo(true, missing);
    EXPECT_EQ(info.physicalKb, 0u);
    EXPECT_EQ(info.installedKb, 0u);
    EXPECT_TRUE(info.devices.empty());
    EXPECT_EQ(Vorn::Linux::CountPhysicalCores(tree.Path("none")), 0u);
}

TEST_F(MachineFixture, CountsCoresOfOnlineProcessors) {
    // Two cores with two threads each, and an offline processor without topology.
    const char* siblings[] = {"0,2", "1,3", "0,2", "1,3"};
    for (int i = 0; i < 4; ++i) {
        tree.Write("cpu/cpu" + std::to_string(i) + "/topology/core_cpus_list",
                   std::string(siblings[i]) + "\n");
    }
    tree.MakeFolders("cpu/cpu4");
    tree.MakeFolders("cpu/cpufreq");
    // Older kernels only have thread_siblings_list.
    tree.Write("cpu/cpu5/topology/thread_siblings_list", "5\n");
    // Distinct sibling lists are counted: "0,2", "1,3" and "5" make three. The folders cpu4 and
    // cpufreq have no list and add nothing.
    EXPECT_EQ(Vorn::Linux::CountPhysicalCores(sources.cpuFolder), 3u);
}

TEST(ProcFiles, ParsesMemInfoAndProcessorNames) {
    auto figures = Vorn::Linux::ParseMemInfo("MemTotal: 100 kB\nSwapTotal: x kB\nbroken\n");
    EXPECT_EQ(figures.totalKb, 100u);
    // A value that is not a number leaves the figure at 0, and the line without a colon does not
    // stop the parse.
    EXPECT_EQ(figures.swapTotalKb, 0u);

    EXPECT_EQ(Vorn::Linux::ParseProcessorName("processor\t: 0\ncpu family\t: 6\n"
                                              "model name\t: AMD EPYC 7B13\ncpu MHz : 1\n"),
              "AMD EPYC 7B13");
    // The lower-case "processor" line comes first and holds only an index, so the key comparison
    // has to respect case.
    EXPECT_EQ(Vorn::Linux::ParseProcessorName("processor : 0\nBogoMIPS : 50\n"
                                              "Processor\t: ARMv7 Processor rev 4 (v7l)\n"),
              "ARMv7 Processor rev 4 (v7l)");
    EXPECT_EQ(Vorn::Linux::ParseProcessorName("processor : 0\ncpu : POWER9\n"), "POWER9");
    EXPECT_EQ(Vorn::Linux::ParseProcessorName(""), "");
}

}  // namespace
