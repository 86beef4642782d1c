#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "libs/common/object/object.h"
#include "libs/common/parser/parser.h"

namespace libs {
namespace common {
namespace receiver {

// Takes the payloads of one kind from a transport and hands the message objects built from them
// to its owner's callback. A payload is: sub-command, length, 0x00, data.
class Receiver {
public:
    // The receiver kind, selected by the frame's command byte.
    enum class Type : int { None = 0, Heartbeat = 1, Pen = 2, Voice = 3, Dfu = 4, Button = 5 };
    using Callback = std::function<void(const std::shared_ptr<object::Object>&)>;

    virtual void Receive(const std::uint8_t* payload, std::size_t length) = 0;
    // A notification text from the transport; ignored by default.
    virtual void Notify(const char* text, std::size_t length) {}
    virtual Type GetType() const = 0;
    virtual ~Receiver();

    // Set once by the owner, before the receiver is registered.
    void SetCallback(Callback callback) { callback_ = std::move(callback); }

protected:
    // Parses the payload after its sub-command byte into message and, when that is accepted,
    // hands the result to the callback.
    void ParseAndDeliver(parser::Parser& message, const std::uint8_t* payload, std::size_t length);

private:
    Callback callback_;
};

}  // namespace receiver
}  // namespace common
}  // namespace libs
