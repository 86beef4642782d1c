#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "libs/common/object/object.h"
#include "libs/common/receiver/typed_receivers.h"
#include "libs/common/sender/sender.h"
#include "libs/dfu/dfu_command_controller.h"
#include "libs/dfu/dfu_events.h"
#include "libs/dfu/dfu_packet_transmitter.h"

namespace Vorn {
class RelativeTimer;
}

namespace libs {
namespace dfu {

using DFUControllerTable = std::map<std::string, std::shared_ptr<DFUCommandController>>;

// The first ".dat" file of the folder (not its sub-folders) under "dat" and the first ".bin"
// file under "bin", in directory order. Throws std::filesystem::filesystem_error when the folder
// cannot be walked.
DFUControllerTable FindFirmwareFiles(const std::filesystem::path& folder,
                                     const std::shared_ptr<common::sender::Sender>& sender);

// Writes an unpacked firmware package to the pen over the current link with Secure DFU: the init
// packet as the command object, then the image as data objects. Responses arrive on the link's
// receiving thread, which also carries the data transfer; a response that does not come within
// the response time-out fails the upgrade from the upgrader's timer thread.
class DFUFirmwareUpgrader : public DFUCommandControllerEvent,
                            public DFUPacketTransmitterEvent,
                            public std::enable_shared_from_this<DFUFirmwareUpgrader> {
public:
    static constexpr std::chrono::milliseconds kDefaultResponseTimeout{10000};

    DFUFirmwareUpgrader(std::shared_ptr<common::sender::Sender> sender,
                        std::shared_ptr<common::receiver::ReceiverDFU> receiver);
    ~DFUFirmwareUpgrader() override;

    void SetEvent(std::weak_ptr<DFUFirmwareUpgraderEvent> event);
    // Set before Start; tests shorten both.
    void SetPacketInterval(std::chrono::microseconds interval);
    void SetResponseTimeout(std::chrono::milliseconds timeout);

    // Finds the package's files and takes the DFU receiver's responses; false when the folder
    // holds neither file or cannot be read.
    bool Initialize(const std::filesystem::path& folder);
    // Starts with the init packet. A package without both files fails at once.
    void Start();
    // Ends the procedure: a transfer in progress stops after its current packet and later
    // responses are dropped.
    void Stop();
    void ClearControllers();

    // An object from the DFU receiver.
    void OnResponse(const std::shared_ptr<common::object::Object>& object);

    // DFUCommandControllerEvent and DFUPacketTransmitterEvent.
    void OnException(const std::string& message) override;
    void OnCommandProgress(const std::string& message) override;
    bool OnTransmit(const std::shared_ptr<DFUFirmware>& firmware, std::uint64_t count,
                    DFUTransferTally& tally) override;
    void OnFinished() override;
    void OnTransmitProgress(std::uint64_t sent, std::uint64_t total) override;

private:
    // The controller whose turn it is: "dat" until it finished, then "bin"; none after a failure.
    std::shared_ptr<DFUCommandController> Current() const;
    // Arms the response timer while the current controller waits for a response.
    void WatchResponse();
    void OnResponseTimeout(std::uint64_t generation);

    std::shared_ptr<common::sender::Sender> sender_;
    std::shared_ptr<common::receiver::ReceiverDFU> receiver_;
    std::shared_ptr<DFUPacketTransmitter> transmitter_;
    std::weak_ptr<DFUFirmwareUpgraderEvent> event_;
    std::chrono::milliseconds responseTimeout_{kDefaultResponseTimeout};

    // Guards the controllers and the timer's generation. Recursive: a controller's events may
    // lead back into the upgrader on the same thread (an event receiver that stops it).
    mutable std::recursive_mutex lock_;
    DFUControllerTable controllers_;
    bool stopped_ = false;
    std::uint64_t timerGeneration_ = 0;
    std::unique_ptr<Vorn::RelativeTimer> responseTimer_;
};

}  // namespace dfu
}  // namespace libs
