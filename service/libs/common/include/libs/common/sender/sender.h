#pragma once

#include <memory>

#include "libs/common/object/object.h"

namespace libs {
namespace common {
namespace sender {

// Hands outgoing message objects to one transport.
class Sender {
public:
    // True when the object was handed to the transport.
    virtual bool Send(const std::shared_ptr<object::Object>& object) = 0;
    virtual ~Sender();
};

}  // namespace sender
}  // namespace common
}  // namespace libs
