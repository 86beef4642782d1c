/*
 * Runs the hardware queries on the real machine, so it checks ranges and agreement with
 * Environment instead of fixed figures.
 */
#include "vorn/system/hardware.h"

#include <gtest/gtest.h>

#include "vorn/system/environment.h"

namespace {

TEST(Hardware, LiveMemoryFiguresAreSensible) {
    auto info = Vorn::Hardware::GetMemoryInfo(false);
    EXPECT_GT(info.physicalKb, 64u * 1024);
    // Zero means that the installed size is unknown. Otherwise it includes memory kept from the
    // kernel, and so is not below the physical figure.
    if (info.installedKb != 0) {
        EXPECT_GE(info.installedKb, info.physicalKb);
        EXPECT_LT(info.installedKb, info.physicalKb * 2);
    }
}

TEST(Hardware, LiveProcessorRecord) {
    auto processors = Vorn::Hardware::GetProcessors();
    ASSERT_EQ(processors.size(), 1u);
    EXPECT_EQ(processors[0].logicalProcessors, Vorn::Environment::GetProcessorCount());
    EXPECT_EQ(processors[0].physicalCores, Vorn::Environment::GetPhysicalCoreCount());
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_FALSE(processors[0].name.empty());
#endif
}

TEST(Hardware, LiveFirmwareTableReadsWithinItsStructures) {
    // Readable by root only, and absent on some virtual machines: then empty.
    for (const auto& item : Vorn::Hardware::Firmware::ReadSMBIOS(17)) {
        EXPECT_EQ(item->Type(), 17);
        // The data leaves out the four header bytes, so a structure of length 34 has 30.
        EXPECT_EQ(item->data.size() + 4, item->Length());
    }
}

}  // namespace
