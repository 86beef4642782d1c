#pragma once

#include <memory>

#include "libs/common/sender/sender.h"
#include "libs/dongle/hid_dongle.h"

namespace libs {
namespace dongle {

// Writes packed message objects to a dongle as 65-byte output reports.
class SenderDongle : public common::sender::Sender {
public:
    explicit SenderDongle(std::shared_ptr<HidDongle> dongle) : dongle_(std::move(dongle)) {}

    // False when the dongle is not open, the object packs no frame, or the write fails.
    bool Send(const std::shared_ptr<common::object::Object>& object) override;

private:
    std::shared_ptr<HidDongle> dongle_;
};

}  // namespace dongle
}  // namespace libs
