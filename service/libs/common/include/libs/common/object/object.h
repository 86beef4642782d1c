#pragma once

#include <cstdint>
#include <string>

namespace libs {
namespace common {
namespace object {

// Type ids of the pen-link message objects.
enum ObjectType : std::uint32_t {
    kUnknownObject = 0,
    kPenHeartbeat = 1,
    kPenConnection = 2,
    kPenBattery = 3,
    kPenVersion = 4,
    kPenQX1FuncClick = 5,
    kPenQX1FuncPress = 6,
    kVoicePacketSBC = 11,
    kDFUControl = 21,
    kDFUResponse = 22,
    kDFUPacket = 23,
};

// The display name of a type id ("pen battery", ...); empty for an id without one.
std::string ObjectTypeName(std::uint32_t type);

// Root of every message object of the pen link: one decoded or to-be-sent frame, always held by a
// shared pointer.
class Object {
public:
    explicit Object(std::uint32_t type) : type_(type) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    std::uint32_t GetType() const { return type_; }

private:
    const std::uint32_t type_;
};

}  // namespace object
}  // namespace common
}  // namespace libs
