#pragma once

#include <cstdint>

#include "libs/common/receiver/receiver.h"

namespace libs {
namespace dongle {

// The receiver kind selected by a report's command byte; none for an unknown command.
common::receiver::Receiver::Type CommandToReceiverType(std::uint8_t command);

}  // namespace dongle
}  // namespace libs
