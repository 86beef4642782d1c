/*
 * Runs whole firmware upgrades against a simulated bootloader and checks both ends: what the
 * target received and what the upgrader reported. The fixture joins the two through a link object
 * and a receiver that link and upgrader share. A test calls Connect, then adjusts pause, time-out
 * or faults, writes a package and starts the upgrade. Connect comes first because it builds a
 * fresh target, link and upgrader and resets the pause and time-out. Results are read from the
 * recorded events and from the target once the recorder has seen the end.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "dfu_rig/dfu_link.h"
#include "dfu_rig/upgrade_run.h"
#include "libs/common/receiver/typed_receivers.h"
#include "libs/dfu/dfu_firmware_upgrader.h"
#include "libs/dfu/dfu_packet_transmitter.h"
#include "pen_simulator/secure_dfu_target.h"

using libs::dfu::DFUFirmwareUpgrader;
using pen_simulator::DfuFault;
using pen_simulator::SecureDfuTarget;
using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

namespace {

// The suite's parameter: Connect reads it to choose the link class, so a test body runs unchanged
// over both.
enum class Link { Dongle, Ble };

// Names the link in the test list instead of its bytes.
void PrintTo(Link link, std::ostream* out) {
    *out << (link == Link::Dongle ? "Dongle" : "Ble");
}

// GoogleTest builds the test name from this, so the result must be unique within the suite and
// hold only letters, digits and underscores.
std::string LinkName(const testing::TestParamInfo<Link>& info) {
    return info.param == Link::Dongle ? "Dongle" : "Ble";
}

// Starts zlib's CRC from 0, so an empty vector gives 0. The progress texts carry this value in
// decimal.
std::uint32_t Crc(const Bytes& bytes) {
    return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// One upgrade against a simulated bootloader behind the link under test.
class DfuUpgrade : public testing::TestWithParam<Link> {
protected:
    // A fatal failure here makes GoogleTest skip the test body but still call TearDown, which then
    // finds no link and no upgrader.
    void SetUp() override { ASSERT_FALSE(folder_.Path().empty()); }

    // Also called by hand after each case of the failure table, and then once more by GoogleTest,
    // so it has to cope with pointers that are already empty. The link is closed before the
    // upgrader is stopped and released.
    void TearDown() override {
        if (link_) {
            link_->Close();
        }
        if (upgrader_) {
            upgrader_->Stop();
            upgrader_->ClearControllers();
            upgrader_.reset();
        }
        link_.reset();
    }

    // Builds the link and the upgrader; faults and limits go to the target before this.
    void Connect(SecureDfuTarget::Limits limits = {}) {
        // A new target for each call, so requests, violations and faults of an earlier case do not
        // carry over.
        target_ = std::make_shared<SecureDfuTarget>(limits);
        if (GetParam() == Link::Dongle) {
            link_ = std::make_shared<dfu_rig::DongleDfuLink>(target_, receiver_);
        } else {
            link_ = std::make_shared<dfu_rig::BleDfuLink>(target_, receiver_);
        }
        upgrader_ = std::make_shared<DFUFirmwareUpgrader>(link_, receiver_);
        // Registers the recorder that events_ holds at this moment; a test that wants a new
        // recorder must replace events_ before calling Connect.
        upgrader_->SetEvent(events_);
        // No pause, to keep the tests quick. Tests about pacing set the real interval after
        // Connect, since this line would overwrite an earlier setting.
        upgrader_->SetPacketInterval(std::chrono::microseconds(0));
        // Long enough that a slow machine does not cause a time-out in tests that expect none; the
        // failure table shortens it.
        upgrader_->SetResponseTimeout(std::chrono::seconds(30));
    }

    // Keeps the contents in dat_ and bin_ so that tests can compare them with what the target
    // received. The sizes also fix the number of packets, at 50 bytes each.
    void WritePackage(std::size_t datSize, std::size_t binSize) {
        dat_ = dfu_rig::Pattern(datSize, 1);
        bin_ = dfu_rig::Pattern(binSize, 2);
        folder_.Write("pen_app.dat", dat_);
        folder_.Write("pen_app.bin", bin_);
        folder_.Write("manifest.json", Bytes{'{', '}'});
    }

    // Starts the upgrade and waits for its end.
    void Run(std::size_t exceptions = 1) {
        // A failed ASSERT leaves only this helper, not the calling test, which goes on to its own
        // checks.
        ASSERT_TRUE(upgrader_->Initialize(folder_.Path()));
        upgrader_->Start();
        // The argument is the number of exceptions that make up the end. A refused packet reports
        // two texts, so waiting for one could return before the second has arrived.
        ASSERT_TRUE(events_->WaitForEnd(exceptions)) << "the upgrade neither finished nor failed";
    }

    dfu_rig::TempFolder folder_;
    Bytes dat_;
    Bytes bin_;
    std::shared_ptr<SecureDfuTarget> target_;
    // Given to both link and upgrader, and kept for the whole test even when Connect is called
    // repeatedly.
    std::shared_ptr<libs::common::receiver::ReceiverDFU> receiver_ =
        std::make_shared<libs::common::receiver::ReceiverDFU>();
    std::shared_ptr<dfu_rig::DfuLink> link_;
    std::shared_ptr<dfu_rig::RecordingEvents> events_ =
        std::make_shared<dfu_rig::RecordingEvents>();
    std::shared_ptr<DFUFirmwareUpgrader> upgrader_;
};

TEST_P(DfuUpgrade, WritesInitPacketThenImageWithEveryStepReported) {
    Connect();
    WritePackage(141, 120);
    Run();

    EXPECT_EQ(Strings{}, events_->Exceptions());
    EXPECT_EQ(1, events_->Finished());
    EXPECT_EQ(Strings{}, target_->Violations());
    EXPECT_EQ(dat_, target_->InitPacket());
    EXPECT_EQ(bin_, target_->Image());
    // The create entries show object type and size: type 1 is the init packet, type 2 the image.
    // The receipt notification is set once, after the first select, and not again for the image.
    EXPECT_EQ((Strings{"select 1", "prn 0", "create 1 141", "checksum", "execute", "select 2",
                       "create 2 120", "checksum", "execute"}),
              target_->Requests());
    // Nine requests but eight texts: the two selects are not announced, and the closing text is
    // added. The comparison is exact, so spelling and trailing spaces count.
    const Strings expected = {
        "Dat request DFU_CTRL_SET_PRN.",
        "Dat request DFU_CTRL_CREATE.",
        "Dat request DFU_CTRL_CAL_CHECKSUM.",
        "Dat request DFU_CTRL_EXECUTE. FieSize 141, Checksum crc32 " + std::to_string(Crc(dat_)) +
            ". ",
        "Bin request DFU_CTRL_CREATE.",
        "Bin request DFU_CTRL_CAL_CHECKSUM.",
        "Bin request DFU_CTRL_EXECUTE. FieSize 120, Checksum crc32 " + std::to_string(Crc(bin_)) +
            ". ",
        "Upgrade finished!!!",
    };
    EXPECT_EQ(expected, events_->Progress());
    // Packets of 50, 50 and the rest, each announced before it goes.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> transmitted = {
        {50, 141}, {100, 141}, {141, 141}, {50, 120}, {100, 120}, {120, 120}};
    // The first number is the running total within one file, so it starts again at 50 for the
    // image.
    EXPECT_EQ(transmitted, events_->Transmitted());
    EXPECT_EQ(6u, target_->DataPackets());
}

TEST_P(DfuUpgrade, PacketsOfAnObjectAreAtLeastTheIntervalApartOverTheLink) {
    Connect();
    const auto interval = libs::dfu::DFUPacketTransmitter::kDefaultInterval;
    upgrader_->SetPacketInterval(interval);
    WritePackage(141, 300);
    Run();
    ASSERT_EQ(1, events_->Finished());

    // Progress comes just before each packet: 3 of the init packet, then 6 of the image. Between
    // two packets of an object lie a send and the whole pause after it, and a late wake-up only
    // delays a packet, so this lower bound holds on any machine.
    const auto times = events_->TransmitTimes();
    // 141 bytes make 3 packets (50, 50, 41) and 300 bytes make 6, so index 3 is the image's first
    // packet.
    ASSERT_EQ(9u, times.size());
    for (std::size_t i = 1; i < times.size(); ++i) {
        if (i == 3) {
            continue;  // the image's first packet follows the init packet's requests instead
        }
        const auto gap = times[i] - times[i - 1];
        EXPECT_GE(gap, interval)
            << "packet " << i << " came "
            << std::chrono::duration_cast<std::chrono::microseconds>(gap).count()
            << " us after the one before";
    }
}

TEST_P(DfuUpgrade, AnImageLargerThanThePensObjectGoesInSeveralObjects) {
    // The first limit is for the init packet's object, the second for the image's. 200 bytes fit
    // into 256, while 10000 bytes split into 4096 + 4096 + 1808.
    Connect(SecureDfuTarget::Limits{256, 4096});
    WritePackage(200, 10000);
    Run();

    ASSERT_EQ(Strings{}, events_->Exceptions());
    EXPECT_EQ(1, events_->Finished());
    EXPECT_EQ(Strings{}, target_->Violations());
    EXPECT_EQ(dat_, target_->InitPacket());
    EXPECT_EQ(bin_, target_->Image());
    EXPECT_EQ(3u, target_->ExecutedDataObjects());
    // Each part of the image gets its own create, checksum and execute, but the image is selected
    // only once.
    EXPECT_EQ((Strings{"select 1", "prn 0", "create 1 200", "checksum", "execute", "select 2",
                       "create 2 4096", "checksum", "execute", "create 2 4096", "checksum",
                       "execute", "create 2 1808", "checksum", "execute"}),
              target_->Requests());
    // Progress counts against the whole image, not the current object, so the last entry is 10000
    // of 10000 and not 1808 of 1808.
    EXPECT_EQ(std::make_pair(std::uint64_t{10000}, std::uint64_t{10000}),
              events_->Transmitted().back());
}

struct FaultCase {
    const char* name;
    // Applied to the target (and the link) before the upgrade starts.
    std::function<void(SecureDfuTarget&, dfu_rig::DfuLink&)> arrange;
    // The exceptions in order; a text ending in "*" matches any text that starts with it.
    Strings exceptions;
    // Last and with a default, so that a case can leave it out; only the oversized init packet
    // needs its own limits.
    SecureDfuTarget::Limits limits = {};
};

// The star counts only as the last character. "abc*" compares the first three characters, and a
// text shorter than the prefix does not match. The empty check comes first because back() on an
// empty string is undefined.
bool Matches(const std::string& pattern, const std::string& text) {
    if (!pattern.empty() && pattern.back() == '*') {
        return text.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    }
    return pattern == text;
}

TEST_P(DfuUpgrade, EachFailureEndsTheUpgradeWithItsText) {
    // AddFault takes the request's opcode and which occurrence to hit: 0x01 create, 0x03 checksum,
    // 0x04 execute, 0x06 select. Occurrence 1 belongs to the init packet and 2 to the image, as
    // each has one object here. Data packets are counted across both files: the init packet takes
    // 3, so dropping the fifth loses the image's second.
    const std::vector<FaultCase> cases = {
        {"init packet select refused",
         [](SecureDfuTarget& t, dfu_rig::DfuLink&) { t.AddFault(0x06, 1, DfuFault::Refuse); },
         {"Dat DFU_CTRL_SELECT response failed."}},
        {"image create refused",
         [](SecureDfuTarget& t, dfu_rig::DfuLink&) { t.AddFault(0x01, 2, DfuFault::Refuse); },
         {"Bin DFU_CTRL_CREATE response failed."}},
        {"image execute refused",
         [](SecureDfuTarget& t, dfu_rig::DfuLink&) { t.AddFault(0x04, 2, DfuFault::Refuse); },
         {"Bin DFU_CTRL_EXECUTE response failed."}},
        {"wrong CRC of the init packet",
         [](SecureDfuTarget& t, dfu_rig::DfuLink&) { t.AddFault(0x03, 1, DfuFault::WrongCrc); },
         {"Dat checksum mismatch. Sent 141 bytes, crc32 *"}},
        {"a lost packet of the image",
         [](SecureDfuTarget& t, dfu_rig::DfuLink&) { t.DropDataPacket(5); },
         {"Bin checksum mismatch. Sent 120 bytes, crc32 *"}},
        {"checksum response without offset and CRC",
         [](SecureDfuTarget& t, dfu_rig::DfuLink&) { t.AddFault(0x03, 2, DfuFault::Short); },
         {"Bin DFU_CTRL_CAL_CHECKSUM response unreadable."}},
        {"silent at the image's select",
         [](SecureDfuTarget& t, dfu_rig::DfuLink&) { t.AddFault(0x06, 2, DfuFault::Silent); },
         {"Bin DFU_CTRL_SELECT response timed out."}},
        {"silent at the init packet's execute",
         [](SecureDfuTarget& t, dfu_rig::DfuLink&) { t.AddFault(0x04, 1, DfuFault::Silent); },
         {"Dat DFU_CTRL_EXECUTE response timed out."}},
        // The sends of the init packet: select 1, receipt notification 2, create 3, packets
        // 4 to 6, checksum 7, execute 8; of the image: select 9, create 10, packets 11 to 13.
        {"the link refuses the first request",
         [](SecureDfuTarget&, dfu_rig::DfuLink& link) { link.FailSendsFrom(1); },
         {"Dat request DFU_CTRL_SELECT failed."}},
        {"the link refuses the receipt notification",
         [](SecureDfuTarget&, dfu_rig::DfuLink& link) { link.FailSendsFrom(2); },
         {"Dat request DFU_CTRL_SET_PRN failed."}},
        {"the link refuses the init packet's create",
         [](SecureDfuTarget&, dfu_rig::DfuLink& link) { link.FailSendsFrom(3); },
         {"Dat request DFU_CTRL_CREATE Dat failed."}},
        {"the link refuses the init packet's checksum request",
         [](SecureDfuTarget&, dfu_rig::DfuLink& link) { link.FailSendsFrom(7); },
         {"Dat request DFU_CTRL_CAL_CHECKSUM failed."}},
        {"the link refuses the init packet's execute",
         [](SecureDfuTarget&, dfu_rig::DfuLink& link) { link.FailSendsFrom(8); },
         {"Dat request DFU_CTRL_EXECUTE failed."}},
        {"the link refuses the image's first packet",
         [](SecureDfuTarget&, dfu_rig::DfuLink& link) { link.FailSendsFrom(11); },
         {"Send packet failed.", "Bin transfer packet failed."}},
        {"the link refuses the first packet",
         [](SecureDfuTarget&, dfu_rig::DfuLink& link) { link.FailSendsFrom(4); },
         {"Send packet failed.", "Dat transfer packet failed."}},
        {"the link refuses the image's create",
         [](SecureDfuTarget&, dfu_rig::DfuLink& link) { link.FailSendsFrom(10); },
         {"Bin request DFU_CTRL_CREATE Bin failed."}},
        {"init packet larger than the pen's command object",
         [](SecureDfuTarget&, dfu_rig::DfuLink&) {},
         {"Dat firmware of 141 bytes does not fit the pen's object of 100 bytes."},
         SecureDfuTarget::Limits{100, 4096}},
    };
    // One package serves all cases. Other sizes would change the packet counts and shift the send
    // numbers used in the table.
    WritePackage(141, 120);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaced before Connect, which hands it to the new upgrader; otherwise texts of earlier
        // cases would be counted again.
        events_ = std::make_shared<dfu_rig::RecordingEvents>();
        Connect(c.limits);
        // The silent cases wait this long for their failure, so it is short, and it has to follow
        // Connect, which sets 30 seconds.
        upgrader_->SetResponseTimeout(std::chrono::milliseconds(300));
        // Needs the target and link that Connect has just made, and must precede Run so that even
        // the first request can be hit.
        c.arrange(*target_, *link_);
        Run(c.exceptions.size());

        const Strings seen = events_->Exceptions();
        // Must be fatal, because the loop below uses one index for both lists.
        ASSERT_EQ(c.exceptions.size(), seen.size()) << testing::PrintToString(seen);
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_PRED2(Matches, c.exceptions[i], seen[i]);
        }
        EXPECT_EQ(0, events_->Finished());
        EXPECT_EQ(Strings{}, target_->Violations());
        // Nothing further happens after the failure: no late time-out, no further request.
        const std::size_t requests = target_->Requests().size();
        // Longer than the 300 ms response time-out, so a timer left running would fire within this
        // wait and add an exception.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_EQ(seen.size(), events_->Exceptions().size());
        EXPECT_EQ(requests, target_->Requests().size());
        // Ends this case's link and upgrader before the next Connect replaces them, since the
        // receiver is shared by all cases.
        TearDown();
    }
}

TEST_P(DfuUpgrade, AnEmptyImageIsCreatedAndThenRefused) {
    Connect();
    WritePackage(141, 0);
    // Two exceptions are expected: the reason first, then the report that the transfer failed.
    Run(2);
    EXPECT_EQ((Strings{"Firmware size is zero.", "Bin transfer packet failed."}),
              events_->Exceptions());
    // The create with size 0 is the last request, so neither a checksum nor an execute follows it.
    EXPECT_EQ("create 2 0", target_->Requests().back());
    EXPECT_EQ(0, events_->Finished());
}

TEST_P(DfuUpgrade, StopEndsARunningTransferAtOnce) {
    Connect();
    WritePackage(141, 20000);
    // The real pause: Stop must also cut it short.
    upgrader_->SetPacketInterval(libs::dfu::DFUPacketTransmitter::kDefaultInterval);
    ASSERT_TRUE(upgrader_->Initialize(folder_.Path()));
    upgrader_->Start();
    // The init packet has only 141 bytes, so 1000 is reached inside the image: about 20 of its 400
    // packets.
    ASSERT_TRUE(events_->WaitForBytesSent(1000));
    upgrader_->Stop();
    upgrader_->ClearControllers();

    // The transfer ends with the controller's report, well before the image was through.
    ASSERT_TRUE(events_->WaitForEnd());
    // Stopping gives this single text, without the "Send packet failed." that a refusing link
    // causes.
    EXPECT_EQ(Strings{"Bin transfer packet failed."}, events_->Exceptions());
    const std::size_t packets = target_->DataPackets();
    const std::size_t requests = target_->Requests().size();
    // Many packet intervals long, so a sending loop that was still alive would raise the counts.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(packets, target_->DataPackets());
    EXPECT_EQ(requests, target_->Requests().size());
    EXPECT_LT(target_->Image().size(), bin_.size());
    EXPECT_EQ(0, events_->Finished());

    // A dropped upgrader is not reached by later responses.
    link_->Close();
    std::weak_ptr<DFUFirmwareUpgrader> gone = upgrader_;
    upgrader_.reset();
    // Expires only if nobody else, such as a callback in the receiver, still owns the upgrader
    // after the test lets go.
    EXPECT_TRUE(gone.expired());
    const Bytes late = {0x01, 0x03, 0x00, 0x60, 0x04, 0x01};
    // The receiver outlives the upgrader, so a response can still arrive here and must not lead to
    // a finished report.
    receiver_->Receive(late.data(), late.size());
    EXPECT_EQ(0, events_->Finished());
}

INSTANTIATE_TEST_SUITE_P(Links, DfuUpgrade, testing::Values(Link::Dongle, Link::Ble), LinkName);

}  // namespace
