/*
 * Lays out the create request, the one command here whose bytes depend on an argument.
 */
#include "libs/dfu/dfu_ctrl_command.h"

namespace libs {
namespace common {
namespace dfu {

DFUCtrlCommand::~DFUCtrlCommand() = default;

// Little-endian, low 32 bits: 300 ends in 2C 01 00 00.
DFUCtrlCreate::DFUCtrlCreate(DFUObjectType type, std::uint64_t size)
    : DFUCtrlFixedCommand<6>(std::array<std::uint8_t, 6>{
          0x01, type, static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
          static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)}),
      size_(size) {}

}  // namespace dfu
}  // namespace common
}  // namespace libs
