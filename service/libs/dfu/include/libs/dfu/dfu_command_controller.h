#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "libs/common/sender/sender.h"
#include "libs/dfu/dfu_ctrl_command.h"
#include "libs/dfu/dfu_ctrl_response.h"
#include "libs/dfu/dfu_events.h"
#include "libs/dfu/dfu_firmware.h"

namespace libs {
namespace dfu {

// Writes one firmware file to the pen as one Secure DFU object type: select, (receipt
// notification,) then per object create, data, checksum and execute. The file goes in several
// objects when the pen's largest object is smaller than the file. Each request waits for its
// response; a failed request, a response that reports failure, an offset or CRC that differs
// from what was sent, or a response that never comes ends the controller with one exception.
class DFUCommandController {
public:
    virtual ~DFUCommandController();

    // Sends the select request.
    virtual void Start();
    // A control-point response; one that answers no request in flight is ignored.
    virtual void OnResponse(const std::shared_ptr<common::dfu::DFUCtrlResponse>& response);
    // The pen sent something while a request was in flight that is no response.
    void OnUnreadableResponse();
    // The response to the request in flight did not come in time.
    void OnResponseTimeout();

    void SetEvent(std::weak_ptr<DFUCommandControllerEvent> event) { event_ = std::move(event); }
    bool IsFinished() const { return finished_; }
    bool HasFailed() const { return failed_; }
    // The opcode of the request in flight, 0 when none is.
    int AwaitedOpcode() const { return awaited_; }

protected:
    DFUCommandController(std::shared_ptr<DFUFirmware> firmware,
                         std::shared_ptr<common::sender::Sender> sender);

    // "Dat" or "Bin", the start of every text.
    virtual const char* Prefix() const = 0;
    virtual std::unique_ptr<common::dfu::DFUCtrlCommand> SelectCommand() const = 0;
    virtual std::unique_ptr<common::dfu::DFUCtrlCommand> CreateCommand(
        std::uint64_t size) const = 0;
    // Whether receipt notifications are turned off before the first object.
    virtual bool SetsReceiptNotification() const = 0;
    // Whether the file may go in several objects (an init packet must be one).
    virtual bool MaySplit() const = 0;

    // Wraps the command into a control object and sends it; true when the sender took it.
    bool SendCommand(std::unique_ptr<common::dfu::DFUCtrlCommand> command);
    void ReportException(const std::string& message);
    void ReportProgress(const std::string& message);

private:
    void OnSelected(const common::dfu::DFUCtrlSelectResponse& response);
    void OnReceiptNotificationSet();
    void CreateNextObject();
    void OnCreated();
    void OnChecksum(const common::dfu::DFUCtrlCalChecksumResponse& response);
    void OnExecuted();
    // Sends the request and waits for its response; on a failed send reports failureText.
    void Request(std::unique_ptr<common::dfu::DFUCtrlCommand> command, int opcode,
                 const std::string& failureText);
    void Fail(const std::string& message);
    std::string Text(const std::string& rest) const;

    std::shared_ptr<DFUFirmware> firmware_;
    std::shared_ptr<common::sender::Sender> sender_;
    std::weak_ptr<DFUCommandControllerEvent> event_;
    bool finished_ = false;
    bool failed_ = false;
    int awaited_ = 0;
    // The largest object the pen takes; 0 when it did not say.
    std::uint64_t maxObjectSize_ = 0;
    std::uint64_t fileSize_ = 0;
    std::uint64_t objectSize_ = 0;
    DFUTransferTally sent_;
};

// The init packet (".dat"), written as the command object.
class DFUDatCommandController : public DFUCommandController {
public:
    DFUDatCommandController(std::shared_ptr<DFUFirmware> firmware,
                            std::shared_ptr<common::sender::Sender> sender)
        : DFUCommandController(std::move(firmware), std::move(sender)) {}

protected:
    const char* Prefix() const override { return "Dat"; }
    std::unique_ptr<common::dfu::DFUCtrlCommand> SelectCommand() const override;
    std::unique_ptr<common::dfu::DFUCtrlCommand> CreateCommand(std::uint64_t size) const override;
    bool SetsReceiptNotification() const override { return true; }
    bool MaySplit() const override { return false; }
};

// The image (".bin"), written as data objects.
class DFUBinCommandController : public DFUCommandController {
public:
    DFUBinCommandController(std::shared_ptr<DFUFirmware> firmware,
                            std::shared_ptr<common::sender::Sender> sender)
        : DFUCommandController(std::move(firmware), std::move(sender)) {}

protected:
    const char* Prefix() const override { return "Bin"; }
    std::unique_ptr<common::dfu::DFUCtrlCommand> SelectCommand() const override;
    std::unique_ptr<common::dfu::DFUCtrlCommand> CreateCommand(std::uint64_t size) const override;
    bool SetsReceiptNotification() const override { return false; }
    bool MaySplit() const override { return true; }
};

}  // namespace dfu
}  // namespace libs
