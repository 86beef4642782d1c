/*
 * Parses a payload into a message and hands it to the callback if the message accepted it.
 */
#include "libs/common/receiver/receiver.h"

namespace libs {
namespace common {
namespace receiver {

Receiver::~Receiver() = default;

void Receiver::ParseAndDeliver(parser::Parser& message, const std::uint8_t* payload,
                               std::size_t length) {
    if (payload == nullptr || length < 1) {
        return;
    }
    // Skips the sub-command, so that Parse starts at the length byte.
    auto parsed = message.Parse(payload + 1, length - 1);
    if (parsed && callback_) {
        callback_(parsed);
    }
}

}  // namespace receiver
}  // namespace common
}  // namespace libs
