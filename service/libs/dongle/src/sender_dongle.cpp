#include "libs/dongle/sender_dongle.h"

#include "libs/common/packer/packer.h"

namespace libs {
namespace dongle {

bool SenderDongle::Send(const std::shared_ptr<common::object::Object>& object) {
    if (!dongle_ || !dongle_->IsOpen()) {
        return false;
    }
    auto packer = std::dynamic_pointer_cast<common::packer::Packer>(object);
    if (!packer) {
        return false;
    }
    const common::packer::Frame frame = packer->Pack();
    // The dongle checks again under its own lock, so a close in between only fails the write.
    return dongle_->Write(frame.data(), frame.size());
}

}  // namespace dongle
}  // namespace libs
