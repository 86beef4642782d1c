#pragma once

#include "vorn/foundation/exception.h"

namespace Vorn::Ble {

// Any failure of the Bluetooth LE stack: a D-Bus error or time-out, a missing adapter, device or
// characteristic. The message carries the D-Bus error name and text when there is one.
VORN_DECLARE_EXCEPTION(BleException, Vorn::FrameworkException, "Bluetooth LE error");

}  // namespace Vorn::Ble
