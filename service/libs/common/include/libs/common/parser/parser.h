#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "libs/common/object/object.h"

namespace libs {
namespace common {
namespace parser {

// An incoming message: turns the bytes after a payload's sub-command (length, 0x00, data) into the
// object's values. Returns the object itself, or an empty pointer when the bytes are rejected.
class Parser {
public:
    virtual std::shared_ptr<object::Object> Parse(const std::uint8_t* input,
                                                  std::size_t length) = 0;
    virtual ~Parser();
};

}  // namespace parser
}  // namespace common
}  // namespace libs
