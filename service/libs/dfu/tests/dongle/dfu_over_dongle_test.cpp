// The whole dongle path: the upgrader's requests and packets go through the dongle sender and
// hidapi (the stand-in library) to the pen simulator's bootloader, and its responses come back
// through the dongle receiver's reading thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dfu_rig/upgrade_run.h"
#include "dongle_rig.h"
#include "libs/common/receiver/typed_receivers.h"
#include "libs/dfu/dfu_firmware_upgrader.h"
#include "libs/dongle/hid_dongle_models.h"
#include "libs/dongle/receiver_dongle.h"
#include "libs/dongle/sender_dongle.h"
#include "pen_simulator/secure_dfu_target.h"

using pen_simulator::DfuFault;
using pen_simulator::Dongle;
using Strings = std::vector<std::string>;

namespace {

// Joins simulator, dongle receiver, sender and upgrader; each test starts with a written package
// and a listening receiver.
class DfuOverDongle : public dongle_rig::DongleRigTest {
protected:
    void SetUp() override {
        // The base comes first, because the simulator is used right after it.
        dongle_rig::DongleRigTest::SetUp();
        ASSERT_FALSE(package_.Path().empty());
        sim_->Present(Dongle::External);
        // A small data object, so that the image needs several.
        sim_->AttachPen(Dongle::External, pen_simulator::PenProfile{},
                        pen_simulator::SecureDfuTarget::Limits{256, 1024});
        // The dongle has to be set before listening starts and before the sender below asks the
        // receiver for it.
        receiver_->SetDongle(libs::dongle::CreateHidDongle(libs::dongle::DongleKind::External));
        // Routes responses of the Dfu type to the receiver that the upgrader is given.
        receiver_->AddReceiver(libs::common::receiver::Receiver::Type::Dfu, dfuReceiver_);
        ASSERT_TRUE(receiver_->StartListen());
        // GetDongle hands out a weak reference; locking it lets sender and receiver work on the
        // same dongle.
        auto sender = std::make_shared<libs::dongle::SenderDongle>(receiver_->GetDongle().lock());
        upgrader_ = std::make_shared<libs::dfu::DFUFirmwareUpgrader>(sender, dfuReceiver_);
        upgrader_->SetEvent(events_);
        upgrader_->SetPacketInterval(std::chrono::microseconds(0));

        dat_ = dfu_rig::Pattern(141, 3);
        // With 1024 bytes to an object this makes three: 1024 + 1024 + 952.
        bin_ = dfu_rig::Pattern(3000, 4);
        package_.Write("app.dat", dat_);
        package_.Write("app.bin", bin_);
    }
    void TearDown() override {
        // The reader first: its callback may hold the upgrader while it runs.
        receiver_->StopListen();
        upgrader_->Stop();
        upgrader_->ClearControllers();
        upgrader_.reset();
        // The base goes last, after the objects that use its simulator have been stopped.
        dongle_rig::DongleRigTest::TearDown();
    }

    dfu_rig::TempFolder package_;
    std::vector<std::uint8_t> dat_;
    std::vector<std::uint8_t> bin_;
    std::shared_ptr<libs::dongle::ReceiverDongle> receiver_ =
        std::make_shared<libs::dongle::ReceiverDongle>();
    std::shared_ptr<libs::common::receiver::ReceiverDFU> dfuReceiver_ =
        std::make_shared<libs::common::receiver::ReceiverDFU>();
    std::shared_ptr<dfu_rig::RecordingEvents> events_ =
        std::make_shared<dfu_rig::RecordingEvents>();
    std::shared_ptr<libs::dfu::DFUFirmwareUpgrader> upgrader_;
};

TEST_F(DfuOverDongle, ThePackageReachesThePenByteForByte) {
    ASSERT_TRUE(upgrader_->Initialize(package_.Path()));
    upgrader_->Start();
    ASSERT_TRUE(events_->WaitForEnd());

    auto target = sim_->DfuTarget(Dongle::External);
    EXPECT_EQ(Strings{}, events_->Exceptions());
    EXPECT_EQ(1, events_->Finished());
    EXPECT_EQ(Strings{}, target->Violations());
    EXPECT_EQ(dat_, target->InitPacket());
    EXPECT_EQ(bin_, target->Image());
    // Counts only the image's objects; the init packet's execute is not included.
    EXPECT_EQ(3u, target->ExecutedDataObjects());
}

TEST_F(DfuOverDongle, AWrongCrcFromThePenFailsTheUpgrade) {
    // The wrong CRC comes with the image's second checksum. The first object passes and is
    // executed, and the mismatch shows after 2 * 1024 = 2048 bytes.
    sim_->DfuTarget(Dongle::External)->AddFault(0x03, 2, DfuFault::WrongCrc, 2);
    ASSERT_TRUE(upgrader_->Initialize(package_.Path()));
    upgrader_->Start();
    ASSERT_TRUE(events_->WaitForEnd());

    const Strings exceptions = events_->Exceptions();
    ASSERT_EQ(1u, exceptions.size());
    // Searching backwards from position 0 can only match at the start, so this tests the prefix
    // and leaves the CRC values open. The byte count runs over the whole image, not the single
    // object.
    EXPECT_EQ(0u, exceptions[0].rfind("Bin checksum mismatch. Sent 2048 bytes", 0))
        << exceptions[0];
    EXPECT_EQ(0, events_->Finished());
    // The second object was transferred but must not be executed after its checksum failed.
    EXPECT_EQ(1u, sim_->DfuTarget(Dongle::External)->ExecutedDataObjects());
}

}  // namespace
