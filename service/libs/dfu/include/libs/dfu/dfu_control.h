#pragma once

#include <memory>

#include "libs/common/object/object.h"
#include "libs/common/packer/packer.h"
#include "libs/dfu/dfu_ctrl_command.h"

namespace libs {
namespace common {
namespace dfu {

// A control-point request on its way to the pen: over the dongle the frame 0x22 / 0x00 with the
// request as data; over Bluetooth LE the frame's data area and checksum (57 bytes), written to
// the DFU control characteristic.
class DFUControl : public object::Object,
                   public packer::Packer,
                   public std::enable_shared_from_this<DFUControl> {
public:
    static std::shared_ptr<DFUControl> Create(std::unique_ptr<DFUCtrlCommand> command);

    packer::Frame Pack() override;
    packer::PackedBytes Bytes() override;

    const DFUCtrlCommand* Command() const { return command_.get(); }

private:
    explicit DFUControl(std::unique_ptr<DFUCtrlCommand> command)
        : object::Object(object::kDFUControl), command_(std::move(command)) {}

    std::unique_ptr<DFUCtrlCommand> command_;
};

}  // namespace dfu
}  // namespace common
}  // namespace libs
