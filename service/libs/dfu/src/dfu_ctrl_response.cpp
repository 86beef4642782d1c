/*
 * Turns the pen's raw reply bytes into typed response objects and names opcodes for messages.
 * ParseCtrlResponse checks the three leading bytes and picks the type; checksum and select replies
 * go on to helpers that read little-endian parameters when enough bytes are there. A null result
 * means unreadable, which differs from a parsed response with success false.
 */
#include "libs/dfu/dfu_ctrl_response.h"

#include <map>

namespace libs {
namespace common {
namespace dfu {

namespace {

constexpr std::uint8_t kResponseCode = 0x60;
constexpr std::uint8_t kSuccess = 0x01;
// 60, opcode, result, then the parameters.
constexpr std::size_t kParameters = 3;
// 11 bytes with offset and CRC; the select response below needs 15 for its three values.
constexpr std::size_t kChecksumResponseSize = kParameters + 8;
constexpr std::size_t kSelectResponseSize = kParameters + 12;

// Widened before shifting, so a top byte of 0x80 or more does not shift into a signed int's sign
// bit.
std::uint32_t ReadLittleEndian32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::shared_ptr<DFUCtrlResponse> ParseChecksum(const std::uint8_t* bytes, std::size_t count,
                                               bool success) {
    // A failure carries no parameters; a success without them cannot be checked.
    if (success && count < kChecksumResponseSize) {
        return nullptr;
    }
    auto response = std::make_shared<DFUCtrlCalChecksumResponse>(success);
    if (count >= kChecksumResponseSize) {
        response->offset = ReadLittleEndian32(bytes + kParameters);
        response->crc32 = ReadLittleEndian32(bytes + kParameters + 4);
    }
    return response;
}

// A short select response is still accepted, unlike a successful checksum one: its fields stay 0,
// which the controller takes as no size limit.
std::shared_ptr<DFUCtrlResponse> ParseSelect(const std::uint8_t* bytes, std::size_t count,
                                             bool success) {
    auto response = std::make_shared<DFUCtrlSelectResponse>(success);
    if (count >= kSelectResponseSize) {
        response->maxSize = ReadLittleEndian32(bytes + kParameters);
        response->offset = ReadLittleEndian32(bytes + kParameters + 4);
        response->crc32 = ReadLittleEndian32(bytes + kParameters + 8);
    }
    return response;
}

}  // namespace

DFUCtrlResponse::~DFUCtrlResponse() = default;

std::shared_ptr<DFUCtrlResponse> ParseCtrlResponse(const std::uint8_t* bytes, std::size_t count) {
    if (bytes == nullptr || count < kParameters || bytes[0] != kResponseCode) {
        return nullptr;
    }
    // Result codes other than 1 all count as failure and are not kept; the count check above makes
    // reading bytes[1] and bytes[2] valid.
    const bool success = bytes[2] == kSuccess;
    switch (bytes[1]) {
        case kDFUCtrlCreate:
            return std::make_shared<DFUCtrlCreateResponse>(success);
        case kDFUCtrlSetPrn:
            return std::make_shared<DFUCtrlSetPrnResponse>(success);
        case kDFUCtrlCalChecksum:
            return ParseChecksum(bytes, count, success);
        case kDFUCtrlExecute:
            return std::make_shared<DFUCtrlExecuteResponse>(success);
        case kDFUCtrlSelect:
            return ParseSelect(bytes, count, success);
        default:
            return nullptr;
    }
}

// The reference points at static strings, so callers may keep it; find, unlike indexing, adds no
// entry for an unknown opcode.
const std::string& GetCtrlName(int opcode) {
    static const std::map<int, std::string> names = {
        {kDFUCtrlCreate, "DFU_CTRL_CREATE"},
        {kDFUCtrlSetPrn, "DFU_CTRL_SET_PRN"},
        {kDFUCtrlCalChecksum, "DFU_CTRL_CAL_CHECKSUM"},
        {kDFUCtrlExecute, "DFU_CTRL_EXECUTE"},
        {kDFUCtrlSelect, "DFU_CTRL_SELECT"},
    };
    static const std::string unknown = "DFU_CTRL_UNKNOWN";
    auto found = names.find(opcode);
    return found == names.end() ? unknown : found->second;
}

}  // namespace dfu
}  // namespace common
}  // namespace libs
