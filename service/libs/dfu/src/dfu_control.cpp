#include "libs/dfu/dfu_control.h"

namespace libs {
namespace common {
namespace dfu {

std::shared_ptr<DFUControl> DFUControl::Create(std::unique_ptr<DFUCtrlCommand> command) {
    return std::shared_ptr<DFUControl>(new DFUControl(std::move(command)));
}

packer::Frame DFUControl::Pack() {
    const packer::PackedBytes request = command_ ? command_->Bytes() : packer::PackedBytes{};
    return PackFrame(packer::kCommandDfu, 0x00, request.data, request.size);
}

packer::PackedBytes DFUControl::Bytes() {
    Pack();
    // The data area and the checksum after it.
    return {PackedFrame().data() + packer::kFrameData, packer::kFrameDataSize + 1};
}

}  // namespace dfu
}  // namespace common
}  // namespace libs
