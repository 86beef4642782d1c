/*
 * Checks which files the upgrader picks from a package folder and how it refuses folders it cannot
 * use. The fixture wires target, receiver, link and upgrader together as members, and each test
 * fills the temporary folder before calling Initialize. The choice is checked in the table of
 * found files and in the bytes that reach the simulated pen.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dfu_rig/dfu_link.h"
#include "dfu_rig/upgrade_run.h"
#include "libs/common/receiver/typed_receivers.h"
#include "libs/dfu/dfu_firmware_upgrader.h"
#include "pen_simulator/secure_dfu_target.h"

using libs::dfu::DFUFirmwareUpgrader;
using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

namespace {

// Which files of a package folder the upgrader takes, seen from what reaches the pen.
class DfuPackage : public testing::Test {
protected:
    // No null checks are needed, since link and upgrader are built with the fixture. The link
    // closes first, then the upgrader stops and drops its controllers.
    void TearDown() override {
        link_->Close();
        upgrader_->Stop();
        upgrader_->ClearControllers();
    }

    // The order of a directory iterator is unspecified, so the test asks the folder itself instead
    // of assuming alphabetical order. The extension includes its dot and is compared with case;
    // without a match the result is empty.
    std::string FirstListed(const std::string& extension) const {
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
            if (entry.path().extension() == extension) {
                return entry.path().filename().string();
            }
        }
        return {};
    }

    // The order of the members matters: they are initialized from top to bottom, and the link
    // needs target and receiver, the upgrader link and receiver.
    dfu_rig::TempFolder folder_;
    std::shared_ptr<pen_simulator::SecureDfuTarget> target_ =
        std::make_shared<pen_simulator::SecureDfuTarget>();
    std::shared_ptr<libs::common::receiver::ReceiverDFU> receiver_ =
        std::make_shared<libs::common::receiver::ReceiverDFU>();
    std::shared_ptr<dfu_rig::DfuLink> link_ =
        std::make_shared<dfu_rig::BleDfuLink>(target_, receiver_);
    std::shared_ptr<dfu_rig::RecordingEvents> events_ =
        std::make_shared<dfu_rig::RecordingEvents>();
    std::shared_ptr<DFUFirmwareUpgrader> upgrader_ =
        std::make_shared<DFUFirmwareUpgrader>(link_, receiver_);
};

TEST_F(DfuPackage, TakesTheFirstDatAndBinOfTheFolderAndNothingElse) {
    folder_.Write("a.bin", dfu_rig::Pattern(60, 1));
    folder_.Write("b.bin", dfu_rig::Pattern(70, 2));
    folder_.Write("c.dat", dfu_rig::Pattern(30, 3));
    folder_.Write("manifest.json", Bytes{'{', '}'});
    // Differs from c.dat in the case of its extension and in length, so taking it would show as 40
    // bytes instead of 30.
    folder_.Write("upper.DAT", dfu_rig::Pattern(40, 4));
    // A directory whose name looks like an image must not be taken for one.
    std::filesystem::create_directory(folder_.Path() / "nested.bin");
    std::filesystem::create_directory(folder_.Path() / "sub");
    // A matching file one level down must not be found, so the search may not descend.
    folder_.Write("sub/inner.dat", dfu_rig::Pattern(50, 5));

    // The table is keyed by extension without the dot and holds one entry for each kind, although
    // two .bin files are present.
    const auto table = libs::dfu::FindFirmwareFiles(folder_.Path(), link_);
    EXPECT_EQ(2u, table.size());
    EXPECT_EQ(1u, table.count("dat"));
    EXPECT_EQ(1u, table.count("bin"));

    upgrader_->SetEvent(events_);
    upgrader_->SetPacketInterval(std::chrono::microseconds(0));
    ASSERT_TRUE(upgrader_->Initialize(folder_.Path()));
    upgrader_->Start();
    ASSERT_TRUE(events_->WaitForEnd());
    EXPECT_EQ(Strings{}, events_->Exceptions());
    EXPECT_EQ(dfu_rig::Pattern(30, 3), target_->InitPacket());
    // Either image is acceptable; the lengths 60 and 70 tell which one was sent.
    const Bytes expected =
        FirstListed(".bin") == "a.bin" ? dfu_rig::Pattern(60, 1) : dfu_rig::Pattern(70, 2);
    EXPECT_EQ(expected, target_->Image());
}

TEST_F(DfuPackage, AFolderWithoutFirmwareOrThatCannotBeReadIsRefused) {
    EXPECT_FALSE(upgrader_->Initialize(folder_.Path()));
    folder_.Write("readme.txt", Bytes{'x'});
    EXPECT_FALSE(upgrader_->Initialize(folder_.Path()));

    const std::filesystem::path missing = folder_.Path() / "missing";
    // The search itself throws for a missing folder, whereas Initialize turns the same case into
    // false, so its callers need no handler.
    EXPECT_THROW(libs::dfu::FindFirmwareFiles(missing, link_), std::filesystem::filesystem_error);
    EXPECT_FALSE(upgrader_->Initialize(missing));
}

TEST_F(DfuPackage, APackageWithoutItsImageFailsBeforeAnythingIsSent) {
    folder_.Write("app.dat", dfu_rig::Pattern(30, 3));
    upgrader_->SetEvent(events_);
    // Initialize accepts a folder with only one of the two files; the missing image is reported by
    // Start.
    ASSERT_TRUE(upgrader_->Initialize(folder_.Path()));
    upgrader_->Start();
    // Read without waiting, so the exception has to be reported before Start returns.
    EXPECT_EQ(Strings{"Firmware package has no bin file."}, events_->Exceptions());
    EXPECT_EQ(0u, link_->Sends());
}

}  // namespace
