#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "libs/common/packer/packer.h"

namespace libs {
namespace common {
namespace dfu {

// One request to the bootloader's control point: an opcode and its parameters.
class DFUCtrlCommand {
public:
    // The request bytes, valid while the command lives.
    virtual packer::PackedBytes Bytes() const = 0;
    virtual ~DFUCtrlCommand();
};

// Secure DFU object types.
enum DFUObjectType : std::uint8_t { kDFUCommandObject = 0x01, kDFUDataObject = 0x02 };

// A request whose bytes are fixed when it is made.
template <std::size_t N>
class DFUCtrlFixedCommand : public DFUCtrlCommand {
public:
    packer::PackedBytes Bytes() const override { return {bytes_.data(), bytes_.size()}; }

protected:
    explicit DFUCtrlFixedCommand(const std::array<std::uint8_t, N>& bytes) : bytes_(bytes) {}

private:
    std::array<std::uint8_t, N> bytes_;
};

// Select object (06 type): asks for the object's maximum size, offset and CRC so far.
class DFUCtrlSelect : public DFUCtrlFixedCommand<2> {
protected:
    explicit DFUCtrlSelect(DFUObjectType type)
        : DFUCtrlFixedCommand<2>(std::array<std::uint8_t, 2>{0x06, type}) {}
};

class DFUCtrlSelectDat : public DFUCtrlSelect {
public:
    DFUCtrlSelectDat() : DFUCtrlSelect(kDFUCommandObject) {}
};

class DFUCtrlSelectBin : public DFUCtrlSelect {
public:
    DFUCtrlSelectBin() : DFUCtrlSelect(kDFUDataObject) {}
};

// Set packet receipt notification (02 00 00): 0 turns the pen's receipts off.
class DFUCtrlSetPrn : public DFUCtrlFixedCommand<3> {
public:
    DFUCtrlSetPrn() : DFUCtrlFixedCommand<3>(std::array<std::uint8_t, 3>{0x02, 0x00, 0x00}) {}
};

// Create object (01 type s0 s1 s2 s3): only the low 32 bits of the size travel, least
// significant byte first.
class DFUCtrlCreate : public DFUCtrlFixedCommand<6> {
public:
    std::uint64_t Size() const { return size_; }

protected:
    DFUCtrlCreate(DFUObjectType type, std::uint64_t size);

private:
    std::uint64_t size_;
};

class DFUCtrlCreateDat : public DFUCtrlCreate {
public:
    explicit DFUCtrlCreateDat(std::uint64_t size) : DFUCtrlCreate(kDFUCommandObject, size) {}
};

class DFUCtrlCreateBin : public DFUCtrlCreate {
public:
    explicit DFUCtrlCreateBin(std::uint64_t size) : DFUCtrlCreate(kDFUDataObject, size) {}
};

// Calculate checksum (03): the pen answers with the offset and CRC-32 it holds.
class DFUCtrlCalChecksum : public DFUCtrlFixedCommand<1> {
public:
    DFUCtrlCalChecksum() : DFUCtrlFixedCommand<1>(std::array<std::uint8_t, 1>{0x03}) {}
};

// Execute (04) the current object.
class DFUCtrlExecute : public DFUCtrlFixedCommand<1> {
public:
    DFUCtrlExecute() : DFUCtrlFixedCommand<1>(std::array<std::uint8_t, 1>{0x04}) {}
};

}  // namespace dfu
}  // namespace common
}  // namespace libs
