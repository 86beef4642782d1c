#pragma once

#include <memory>

#include "libs/common/object/object.h"
#include "libs/common/packer/packer.h"
#include "libs/common/parser/parser.h"

namespace libs {
namespace common {
namespace pen {

// What every pen message is: an object that parses a reply and packs a request. Each concrete
// class also derives std::enable_shared_from_this of itself and is made by its Create.
class PenMessage : public object::Object, public parser::Parser, public packer::Packer {
protected:
    explicit PenMessage(std::uint32_t type) : object::Object(type) {}
};

}  // namespace pen
}  // namespace common
}  // namespace libs
