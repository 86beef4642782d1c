/*
 * Checks the fixed mappings around a dongle without opening a device: path to kind, kind to model
 * ids, command byte to receiver kind, and the error texts of a dongle that was never opened. The
 * path tests use both hand-written paths and those built by Vorn::MakeUsbDevicePath, so a change
 * of format that no longer fits the patterns shows up here.
 */
#include <gtest/gtest.h>

#include "libs/dongle/command_to_receiver_type.h"
#include "libs/dongle/dongle_kind.h"
#include "libs/dongle/hid_dongle_models.h"
#include "vorn/system_notify/device_path.h"

using namespace libs::dongle;
using Type = libs::common::receiver::Receiver::Type;

TEST(DongleKind, PathsAreMatchedIgnoringCase) {
    EXPECT_EQ(DongleKind::Internal,
              FindDongleKind(R"(\\?\HID#VID_6A3C&PID_0F78&MI_01#7&2B1A&0&0000#{4d1e55b2})"));
    EXPECT_EQ(DongleKind::External, FindDongleKind("usb/vid_5d2e&pid_ff02&mi_03/x"));
    // The ids are the internal model's, but its pattern asks for interface 1, so nothing matches.
    EXPECT_EQ(std::nullopt, FindDongleKind("vid_6a3c&pid_0f78&mi_02"));
    EXPECT_EQ(std::nullopt, FindDongleKind(""));
}

TEST(DongleKind, NotifierPathsMatchTheirModel) {
    auto path = [](std::uint16_t vendor, std::uint16_t product, std::optional<unsigned> number) {
        return Vorn::MakeUsbDevicePath({vendor, product, number}, "/sys/devices/usb1/1-1");
    };
    EXPECT_EQ(DongleKind::External, FindDongleKind(path(0x5D2E, 0xFF02, 3)));
    EXPECT_EQ(DongleKind::Internal, FindDongleKind(path(0x6A3C, 0x0F78, 1)));
    EXPECT_EQ(std::nullopt, FindDongleKind(path(0x6A3C, 0x0F78, 0)));
    // The right ids alone are not enough: without an interface number the path must match no
    // pattern.
    EXPECT_EQ(std::nullopt, FindDongleKind(path(0x5D2E, 0xFF02, std::nullopt)));
}

TEST(DongleKind, ModelsAnswerTheirIds) {
    auto external = CreateHidDongle(DongleKind::External);
    auto internal = CreateHidDongle(DongleKind::Internal);
    ASSERT_TRUE(external && internal);
    EXPECT_EQ(0x5D2E, external->GetVendorId());
    EXPECT_EQ(0xFF02, external->GetProductId());
    EXPECT_EQ("mi_03", external->GetInterfaceTag());
    EXPECT_FALSE(external->IsInternal());
    EXPECT_EQ(0x6A3C, internal->GetVendorId());
    EXPECT_EQ(0x0F78, internal->GetProductId());
    EXPECT_EQ("mi_01", internal->GetInterfaceTag());
    EXPECT_TRUE(internal->IsInternal());
    EXPECT_FALSE(external->IsOpen());
    // No enumerator has the value 7, so the switch is passed over and the null return is reached.
    EXPECT_EQ(nullptr, CreateHidDongle(static_cast<DongleKind>(7)));
}

TEST(DongleKind, CommandBytesSelectReceiverKinds) {
    EXPECT_EQ(Type::Heartbeat, CommandToReceiverType(0x18));
    EXPECT_EQ(Type::Pen, CommandToReceiverType(0x20));
    EXPECT_EQ(Type::Voice, CommandToReceiverType(0x21));
    EXPECT_EQ(Type::Dfu, CommandToReceiverType(0x22));
    EXPECT_EQ(Type::Button, CommandToReceiverType(0x24));
    EXPECT_EQ(Type::None, CommandToReceiverType(0x55));
    // The first call stored 0x55 in the map as none; this one finds that entry and must answer the
    // same.
    EXPECT_EQ(Type::None, CommandToReceiverType(0x55));
    EXPECT_EQ(Type::None, CommandToReceiverType(0x00));
}

TEST(HidDongleClosed, ReadAndWriteFailWithTheirTexts) {
    auto dongle = CreateHidDongle(DongleKind::External);
    std::uint8_t frame[65] = {};
    // The refused write leaves the text that LastError returns next, and the read below replaces
    // it with its own.
    EXPECT_FALSE(dongle->Write(frame, sizeof frame));
    EXPECT_EQ("hid hid is not opened.", dongle->LastError());
    EXPECT_EQ(-1, dongle->Read(frame, 64));
    EXPECT_EQ("hid is not opened.", dongle->LastError());
}
