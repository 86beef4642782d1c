/*
 * Defines the event interfaces' destructors here, so that including the header does not define
 * them.
 */
#include "libs/dfu/dfu_events.h"

namespace libs {
namespace dfu {

DFUFirmwareUpgraderEvent::~DFUFirmwareUpgraderEvent() = default;
DFUCommandControllerEvent::~DFUCommandControllerEvent() = default;
DFUPacketTransmitterEvent::~DFUPacketTransmitterEvent() = default;

}  // namespace dfu
}  // namespace libs
