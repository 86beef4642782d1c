#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "libs/dfu/dfu_firmware.h"

namespace libs {
namespace dfu {

// What the bytes of one object sent so far add up to, for comparison with what the pen reports.
struct DFUTransferTally {
    std::uint64_t bytes = 0;
    std::uint32_t crc32 = 0;
};

// Implemented by the user of the upgrader.
class DFUFirmwareUpgraderEvent {
public:
    virtual void OnException(const std::string& message) = 0;
    virtual void OnCommandProgress(const std::string& message) = 0;
    virtual void OnTransmitProgress(std::uint64_t sent, std::uint64_t total) = 0;
    virtual void OnFinished() = 0;
    virtual ~DFUFirmwareUpgraderEvent();
};

// Implemented by the upgrader for its command controllers.
class DFUCommandControllerEvent {
public:
    virtual void OnException(const std::string& message) = 0;
    virtual void OnCommandProgress(const std::string& message) = 0;
    // Sends the next count bytes of the firmware file as data packets and adds them to tally;
    // true when all of them went out.
    virtual bool OnTransmit(const std::shared_ptr<DFUFirmware>& firmware, std::uint64_t count,
                            DFUTransferTally& tally) = 0;
    virtual void OnFinished() = 0;
    virtual ~DFUCommandControllerEvent();
};

// Implemented by the upgrader for its packet transmitter.
class DFUPacketTransmitterEvent {
public:
    virtual void OnException(const std::string& message) = 0;
    virtual void OnTransmitProgress(std::uint64_t sent, std::uint64_t total) = 0;
    virtual ~DFUPacketTransmitterEvent();
};

}  // namespace dfu
}  // namespace libs
