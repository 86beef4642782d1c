/*
 * Sends each object as a packed dongle frame and takes the bootloader's response from that same
 * call. On the way back, the response is wrapped in a report and goes through a ReceiverDongle,
 * which has the DFU receiver registered.
 */
#include "libs/common/packer/packer.h"
#include "libs/dongle/receiver_dongle.h"
#include "pen_simulator/pen_simulator.h"

#include "dfu_rig/dfu_link.h"

namespace dfu_rig {

DongleDfuLink::DongleDfuLink(std::shared_ptr<pen_simulator::SecureDfuTarget> target,
                             std::shared_ptr<libs::common::receiver::ReceiverDFU> receiver)
    : DfuLink(std::move(target)), receiver_(std::move(receiver)) {
    auto dispatch = std::make_shared<libs::dongle::ReceiverDongle>();
    dispatch->AddReceiver(libs::common::receiver::Receiver::Type::Dfu, receiver_);
    dispatch_ = dispatch;
}

DongleDfuLink::~DongleDfuLink() {
    // Ends the delivery thread before dispatch_ is destroyed, because Deliver uses it.
    Close();
}

bool DongleDfuLink::Carry(libs::common::object::Object& object, std::uint64_t& linkBytes,
                          std::optional<std::vector<std::uint8_t>>& response) {
    auto* packer = dynamic_cast<libs::common::packer::Packer*>(&object);
    if (packer == nullptr) {
        return false;
    }
    const libs::common::packer::Frame frame = packer->Pack();
    // Counts the whole packed frame, not only the object's own bytes.
    linkBytes += frame.size();
    response = Target()->OnDongleFrame(frame.data(), frame.size());
    return true;
}

void DongleDfuLink::Deliver(const std::vector<std::uint8_t>& response) {
    const std::vector<std::uint8_t> report =
        pen_simulator::PenSimulator::MakeReport(0x22, 0x01, response);
    dispatch_->Receive(report.data(), report.size());
}

}  // namespace dfu_rig
