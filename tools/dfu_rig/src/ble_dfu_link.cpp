/*
 * Carries DFU objects to the simulated bootloader as bare characteristic values and brings its
 * responses back. Carry runs on the sending thread and picks the bootloader's entry by object
 * type. Deliver runs on the link's thread and passes each response through the control
 * characteristic's framing before receiver_ gets it.
 */
#include "libs/ble/characteristics.h"
#include "libs/common/packer/packer.h"

#include "dfu_rig/dfu_link.h"

namespace dfu_rig {

BleDfuLink::BleDfuLink(std::shared_ptr<pen_simulator::SecureDfuTarget> target,
                       std::shared_ptr<libs::common::receiver::ReceiverDFU> receiver)
    : DfuLink(std::move(target)), receiver_(std::move(receiver)) {}

BleDfuLink::~BleDfuLink() {
    // Joins the delivery thread while this class's Deliver and receiver_ still exist; the Close in
    // the base destructor would come too late for that.
    Close();
}

bool BleDfuLink::Carry(libs::common::object::Object& object, std::uint64_t& linkBytes,
                       std::optional<std::vector<std::uint8_t>>& response) {
    auto* packer = dynamic_cast<libs::common::packer::Packer*>(&object);
    if (packer == nullptr) {
        return false;
    }
    const libs::common::packer::PackedBytes value = packer->Bytes();
    if (value.data == nullptr) {
        return false;
    }
    linkBytes += value.size;
    switch (object.GetType()) {
        case libs::common::object::kDFUControl:
            response = Target()->OnBleControlValue(value.data, value.size);
            return true;
        case libs::common::object::kDFUPacket:
            // Packets leave response empty, so Send queues nothing for them.
            Target()->OnBlePacketValue(value.data, value.size);
            return true;
        default:
            return false;
    }
}

void BleDfuLink::Deliver(const std::vector<std::uint8_t>& response) {
    // The control characteristic's own framing turns the notified value into the payload.
    auto control = std::make_shared<libs::bluetooth::CharacteristicDfuControl>(nullptr);
    control->SetDataCallback(
        [this](const std::uint8_t* data, std::size_t length, libs::bluetooth::ReceiverType) {
            receiver_->Receive(data, length);
        });
    control->OnValue(response.data(), response.size());
}

}  // namespace dfu_rig
