// The pen-state and function-key messages: their requests and the rules that read their replies.
#include <string>

#include "libs/common/parser/parse_input.h"
#include "libs/common/pen/pen_battery.h"
#include "libs/common/pen/pen_connection.h"
#include "libs/common/pen/pen_heartbeat.h"
#include "libs/common/pen/pen_qx1_func.h"
#include "libs/common/pen/pen_version.h"

namespace libs {
namespace common {
namespace pen {

namespace {

// Sub-commands have a meaning only within their command: the connection and function-key requests
// are both 0x00, but go out under kCommandPen and kCommandButton.
constexpr std::uint8_t kConnectionRequest = 0x00;
constexpr std::uint8_t kBatteryRequest = 0x02;
constexpr std::uint8_t kVersionRequest = 0x04;
constexpr std::uint8_t kHeartbeatRequest = 0x01;
constexpr std::uint8_t kFunctionKeyRequest = 0x00;
// Data byte 1 tells the two apart, 0x00 for a click and 0x02 for a press; ReceiverButton tests the
// same two leading bytes.
constexpr std::uint8_t kClickData[] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
constexpr std::uint8_t kPressData[] = {0x02, 0x02, 0x00, 0x00, 0x00, 0x01};
// Data byte 7 of a connection reply holds the pen's model character; '0' is the QX1.
constexpr std::uint8_t kQX1ModelCharacter = '0';

}  // namespace

// Message objects have to be made this way, because Parse returns shared_from_this(), which needs
// a shared_ptr that already owns the object.
std::shared_ptr<PenHeartbeat> PenHeartbeat::Create() {
    return std::shared_ptr<PenHeartbeat>(new PenHeartbeat());
}

// Nothing is read from the input, so any input is accepted, even a null one.
std::shared_ptr<object::Object> PenHeartbeat::Parse(const std::uint8_t*, std::size_t) {
    return shared_from_this();
}

packer::Frame PenHeartbeat::Pack() {
    // Null data is fine with length 0: neither the copy nor the checksum then touches the pointer.
    return PackFrame(packer::kCommandHeartbeat, kHeartbeatRequest, nullptr, 0);
}

std::shared_ptr<PenConnection> PenConnection::Create() {
    return std::shared_ptr<PenConnection>(new PenConnection());
}

std::shared_ptr<object::Object> PenConnection::Parse(const std::uint8_t* input,
                                                     std::size_t length) {
    parser::ParseInput in(input, length);
    // Data byte 8 is the last one read below, so nine must be present.
    if (!in.HasData(9)) {
        return nullptr;
    }
    state_ = in.Data(0) != 0 ? kConnected : kDisconnected;
    // Two facts in one number: 2 is added when data byte 8 is not zero, and 1 when the model is
    // the QX1. A QX1 with byte 8 set gives 3, another model with byte 8 zero gives 0.
    from_ = (in.Data(8) != 0 ? 2 : 0) + (in.Data(7) == kQX1ModelCharacter ? 1 : 0);
    return shared_from_this();
}

packer::Frame PenConnection::Pack() {
    return PackFrame(packer::kCommandPen, kConnectionRequest, nullptr, 0);
}

std::shared_ptr<PenBattery> PenBattery::Create() {
    return std::shared_ptr<PenBattery>(new PenBattery());
}

std::shared_ptr<object::Object> PenBattery::Parse(const std::uint8_t* input, std::size_t length) {
    parser::ParseInput in(input, length);
    // A length of zero would leave no data byte 0 to read as the percentage.
    if (!in.LengthFits() || in.LengthByte() == 0) {
        return nullptr;
    }
    percentage_ = in.Data(0);
    return shared_from_this();
}

packer::Frame PenBattery::Pack() {
    return PackFrame(packer::kCommandPen, kBatteryRequest, nullptr, 0);
}

std::shared_ptr<PenVersion> PenVersion::Create() {
    return std::shared_ptr<PenVersion>(new PenVersion());
}

std::shared_ptr<object::Object> PenVersion::Parse(const std::uint8_t* input, std::size_t length) {
    parser::ParseInput in(input, length);
    if (!in.LengthFits() || in.LengthByte() < 3) {
        return nullptr;
    }
    std::string version;
    for (std::size_t k = 0; k < 3; ++k) {
        version += std::to_string(in.Data(k)) + ".";
    }
    version_ = version + "0";
    return shared_from_this();
}

packer::Frame PenVersion::Pack() {
    return PackFrame(packer::kCommandPen, kVersionRequest, nullptr, 0);
}

std::shared_ptr<PenQX1FuncClick> PenQX1FuncClick::Create() {
    return std::shared_ptr<PenQX1FuncClick>(new PenQX1FuncClick());
}

// The gesture is told by the class alone: ReceiverButton has already matched the data bytes before
// it creates this object, so nothing is left to read or reject here.
std::shared_ptr<object::Object> PenQX1FuncClick::Parse(const std::uint8_t*, std::size_t) {
    return shared_from_this();
}

packer::Frame PenQX1FuncClick::Pack() {
    // sizeof counts the elements only because kClickData is an array of single bytes; it gives 6,
    // which becomes the frame's length byte.
    return PackFrame(packer::kCommandButton, kFunctionKeyRequest, kClickData, sizeof kClickData);
}

std::shared_ptr<PenQX1FuncPress> PenQX1FuncPress::Create() {
    return std::shared_ptr<PenQX1FuncPress>(new PenQX1FuncPress());
}

std::shared_ptr<object::Object> PenQX1FuncPress::Parse(const std::uint8_t*, std::size_t) {
    return shared_from_this();
}

packer::Frame PenQX1FuncPress::Pack() {
    return PackFrame(packer::kCommandButton, kFunctionKeyRequest, kPressData, sizeof kPressData);
}

}  // namespace pen
}  // namespace common
}  // namespace libs
