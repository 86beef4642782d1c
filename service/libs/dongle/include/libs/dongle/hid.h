#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace libs {
namespace dongle {

// An abstract HID device.
class Hid {
public:
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool Write(const std::uint8_t* data, std::size_t length) = 0;
    // The byte count, 0 when nothing arrived in time, -1 on an error.
    virtual int Read(std::uint8_t* buffer, std::size_t length) = 0;
    virtual std::string LastError() const = 0;
    virtual ~Hid();
};

}  // namespace dongle
}  // namespace libs
