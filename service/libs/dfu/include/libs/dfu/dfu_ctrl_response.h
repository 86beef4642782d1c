#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace libs {
namespace common {
namespace dfu {

// Opcodes of the control-point requests, as the responses name them.
enum DFUCtrlOpcode : int {
    kDFUCtrlCreate = 1,
    kDFUCtrlSetPrn = 2,
    kDFUCtrlCalChecksum = 3,
    kDFUCtrlExecute = 4,
    kDFUCtrlSelect = 6,
};

// A parsed control-point response: 60, the opcode answered, the result code (1 is success) and
// the response's parameters.
class DFUCtrlResponse {
public:
    DFUCtrlResponse(int opcode, bool success) : opcode(opcode), success(success) {}
    virtual ~DFUCtrlResponse();

    int opcode;
    bool success;
};

class DFUCtrlCreateResponse : public DFUCtrlResponse {
public:
    explicit DFUCtrlCreateResponse(bool success) : DFUCtrlResponse(kDFUCtrlCreate, success) {}
};

class DFUCtrlSetPrnResponse : public DFUCtrlResponse {
public:
    explicit DFUCtrlSetPrnResponse(bool success) : DFUCtrlResponse(kDFUCtrlSetPrn, success) {}
};

// Carries what the pen received of the current object type: its byte count and CRC-32.
class DFUCtrlCalChecksumResponse : public DFUCtrlResponse {
public:
    explicit DFUCtrlCalChecksumResponse(bool success)
        : DFUCtrlResponse(kDFUCtrlCalChecksum, success) {}

    std::uint32_t offset = 0;
    std::uint32_t crc32 = 0;
};

class DFUCtrlExecuteResponse : public DFUCtrlResponse {
public:
    explicit DFUCtrlExecuteResponse(bool success) : DFUCtrlResponse(kDFUCtrlExecute, success) {}
};

// Carries the largest object the pen accepts of the selected type (0 when the response left it
// out) and the offset and CRC-32 of what it already holds.
class DFUCtrlSelectResponse : public DFUCtrlResponse {
public:
    explicit DFUCtrlSelectResponse(bool success) : DFUCtrlResponse(kDFUCtrlSelect, success) {}

    std::uint32_t maxSize = 0;
    std::uint32_t offset = 0;
    std::uint32_t crc32 = 0;
};

// The response in bytes[0 .. count-1]; empty when they are no known response. A successful
// checksum response must carry its offset and CRC (11 bytes); a select response shorter than 15
// bytes keeps its parameters at 0. Nothing past count is read.
std::shared_ptr<DFUCtrlResponse> ParseCtrlResponse(const std::uint8_t* bytes, std::size_t count);

// "DFU_CTRL_CREATE", ... for the opcodes above, "DFU_CTRL_UNKNOWN" for any other.
const std::string& GetCtrlName(int opcode);

}  // namespace dfu
}  // namespace common
}  // namespace libs
