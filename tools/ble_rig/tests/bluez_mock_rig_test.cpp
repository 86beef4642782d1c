// What the rig's pen and adapter do by themselves, seen through the central as the service sees it.
#include "vorn/ble_rig/bluez_mock_rig.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "vorn/ble/central.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/temp_folder.h"

namespace Vorn::BleRig {
namespace {

using Testing::Eventually;

const std::string kPenAddress = "F0:11:22:33:44:55";

class BluezMockRigTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig_.AddAdapter();
        pen_ = rig_.AddPen(kPenAddress, "Vellix QX1");
        central_ = Ble::CreateBluezCentral();
    }
    bool CentralSeesConnected(bool connected) {
        return Eventually([&] {
            auto pen = central_->GetDevice(kPenAddress);
            return pen && pen->IsConnected() == connected;
        });
    }

    BluezMockRig rig_;
    std::string pen_;
    std::shared_ptr<Ble::Central> central_;
};

TEST_F(BluezMockRigTest, PenIsHeardOnlyWhileScanningAndItsLinkChangesAreSignalled) {
    EXPECT_FALSE(rig_.Advertise(pen_));
    central_->StartDiscovery(-80);
    ASSERT_TRUE(Eventually([&] { return rig_.IsDiscovering(); }));
    EXPECT_TRUE(rig_.Advertise(pen_));
    EXPECT_TRUE(rig_.Advertise(pen_));  // every advertisement changes the signal strength

    rig_.ConnectOnPairing(pen_);
    central_->GetDevice(kPenAddress)->Pair();
    EXPECT_TRUE(rig_.IsPaired(pen_));
    EXPECT_TRUE(CentralSeesConnected(true));
    rig_.SetLinkUp(pen_, false);
    EXPECT_TRUE(CentralSeesConnected(false));
    rig_.SetLinkUp(pen_, true);
    EXPECT_TRUE(CentralSeesConnected(true));
}

TEST_F(BluezMockRigTest, PoweringOffDropsLinksAndScanningAndARemovedAdapterTakesItsPens) {
    central_->GetDevice(kPenAddress)->Connect();
    central_->StartDiscovery(-80);
    ASSERT_TRUE(CentralSeesConnected(true));
    rig_.SetPowered(false);
    EXPECT_TRUE(CentralSeesConnected(false));
    EXPECT_FALSE(rig_.IsDiscovering());
    EXPECT_TRUE(Eventually([&] { return !central_->IsAvailable(); }));
    rig_.SetPowered(true);
    EXPECT_TRUE(Eventually([&] { return central_->IsAvailable(); }));

    rig_.RemoveAdapter();
    EXPECT_TRUE(Eventually([&] { return !central_->IsAvailable(); }));
    EXPECT_TRUE(central_->GetDevices().empty());
    // Nothing of the old pen is left behind: the same pen can come back on a new adapter.
    rig_.AddAdapter();
    pen_ = rig_.AddPen(kPenAddress, "Vellix QX1");
    EXPECT_TRUE(Eventually([&] { return central_->GetDevice(kPenAddress) != nullptr; }));
}

TEST_F(BluezMockRigTest, UnpairingForgetsThePenWithItsGattObjects) {
    auto pen = central_->GetDevice(kPenAddress);
    pen->Pair();
    pen->Unpair();
    EXPECT_TRUE(Eventually([&] { return central_->GetDevices().empty(); }));
    pen_ = rig_.AddPen(kPenAddress, "Vellix QX1");
    ASSERT_TRUE(Eventually([&] { return central_->GetDevice(kPenAddress) != nullptr; }));
    EXPECT_NE(central_->GetDevice(kPenAddress)->GetService("0000180f-0000-1000-8000-00805f9b34fb"),
              nullptr);
}

// Run from a shell as the guide shows, the rig's script starts on Debian's interpreter, the one
// with the D-Bus modules, also when a python3 without them comes first on PATH.
TEST_F(BluezMockRigTest, TheScriptStartsOnDebiansPythonWhateverComesFirstOnPath) {
    Testing::TempFolder other("vorn-other-python");
    other.Write("python3", "#!/bin/sh\necho \"No module named 'dbus'\" >&2\nexit 1\n");
    ASSERT_EQ(chmod(other.Path("python3").c_str(), 0755), 0);
    const std::string command = "PATH='" + other.Root() + "':\"$PATH\" " + VORN_BLE_RIG_SCRIPT +
                                " flag /org/bluez/hci0 org.bluez.Adapter1 Powered";
    FILE* script = popen(command.c_str(), "r");
    ASSERT_NE(script, nullptr);
    char answer[16] = {};
    const bool read = fgets(answer, sizeof answer, script) != nullptr;
    const int status = pclose(script);
    ASSERT_TRUE(read);
    EXPECT_STREQ(answer, "true\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace Vorn::BleRig
