/*
 * Takes one firmware file through the pen's request-and-response sequence: select, an optional
 * receipt setting, then create, data, checksum and execute for one object after another. Each
 * response handler sends the next request, so OnResponse is what moves the transfer forward, and
 * awaited_ names the one opcode it will accept. The file data goes out through the event's
 * OnTransmit, which adds to the running tally in sent_. A failure at a step sets failed_, after
 * which responses and timeouts are ignored.
 */
#include "libs/dfu/dfu_command_controller.h"

#include <algorithm>

#include "libs/dfu/dfu_control.h"
#include "vorn/application/log_hook.h"

namespace libs {
namespace dfu {

namespace cdfu = common::dfu;

DFUCommandController::DFUCommandController(std::shared_ptr<DFUFirmware> firmware,
                                           std::shared_ptr<common::sender::Sender> sender)
    : firmware_(std::move(firmware)), sender_(std::move(sender)) {}

DFUCommandController::~DFUCommandController() = default;

void DFUCommandController::Start() {
    Request(SelectCommand(), cdfu::kDFUCtrlSelect,
            Text(" request " + cdfu::GetCtrlName(cdfu::kDFUCtrlSelect) + " failed."));
}

void DFUCommandController::OnResponse(const std::shared_ptr<cdfu::DFUCtrlResponse>& response) {
    if (!response || finished_ || failed_) {
        return;
    }
    // A response to another request is logged and dropped with awaited_ unchanged, so the expected
    // one can still arrive.
    if (response->opcode != awaited_) {
        VORN_HOOK_LOG("libs::dfu::DFUCommandController::OnResponse", Vorn::LogFailure)
            << Prefix() << " ignores a " << cdfu::GetCtrlName(response->opcode)
            << " response while waiting for " << cdfu::GetCtrlName(awaited_);
        return;
    }
    // Cleared before the handlers run: they set it again through Request, and clearing it
    // afterwards would make the next response look unexpected.
    awaited_ = 0;
    if (!response->success) {
        Fail(Text(" " + cdfu::GetCtrlName(response->opcode) + " response failed."));
        return;
    }
    switch (response->opcode) {
        case cdfu::kDFUCtrlSelect:
            // The cast relies on the opcode matching the object's type, which ParseCtrlResponse
            // ensures by choosing the type from the opcode byte.
            OnSelected(static_cast<const cdfu::DFUCtrlSelectResponse&>(*response));
            break;
        case cdfu::kDFUCtrlSetPrn:
            OnReceiptNotificationSet();
            break;
        case cdfu::kDFUCtrlCreate:
            OnCreated();
            break;
        case cdfu::kDFUCtrlCalChecksum:
            OnChecksum(static_cast<const cdfu::DFUCtrlCalChecksumResponse&>(*response));
            break;
        case cdfu::kDFUCtrlExecute:
            OnExecuted();
            break;
        default:
            break;
    }
}

// Bytes that did not parse carry no usable opcode, so they are charged to the awaited request;
// with none awaited they are ignored.
void DFUCommandController::OnUnreadableResponse() {
    if (awaited_ != 0 && !finished_ && !failed_) {
        Fail(Text(" " + cdfu::GetCtrlName(awaited_) + " response unreadable."));
    }
}

void DFUCommandController::OnResponseTimeout() {
    if (awaited_ != 0 && !finished_ && !failed_) {
        Fail(Text(" " + cdfu::GetCtrlName(awaited_) + " response timed out."));
    }
}

void DFUCommandController::OnSelected(const cdfu::DFUCtrlSelectResponse& response) {
    // A maximum of 0 means the pen gave none, and CreateNextObject then applies no limit.
    maxObjectSize_ = response.maxSize;
    if (SetsReceiptNotification()) {
        ReportProgress(Text(" request DFU_CTRL_SET_PRN."));
        Request(std::make_unique<cdfu::DFUCtrlSetPrn>(), cdfu::kDFUCtrlSetPrn,
                Text(" request DFU_CTRL_SET_PRN failed."));
        return;
    }
    ReportProgress(Text(" request DFU_CTRL_CREATE."));
    CreateNextObject();
}

void DFUCommandController::OnReceiptNotificationSet() {
    ReportProgress(Text(" request DFU_CTRL_CREATE."));
    CreateNextObject();
}

// Sizes the next object from what sent_ says is left. With a 10000-byte file and a maximum of
// 4096, a controller that may split asks for objects of 4096, 4096 and 1808 bytes; one that may
// not fails before creating anything.
void DFUCommandController::CreateNextObject() {
    if (!firmware_ || !firmware_->IsOpen()) {
        Fail(Text(" firmware open failed."));
        return;
    }
    fileSize_ = firmware_->Size();
    // The comparison keeps the unsigned subtraction from wrapping if the file is now smaller than
    // what was sent.
    const std::uint64_t remaining = fileSize_ > sent_.bytes ? fileSize_ - sent_.bytes : 0;
    objectSize_ = remaining;
    if (maxObjectSize_ > 0 && remaining > maxObjectSize_) {
        if (!MaySplit()) {
            Fail(Text(" firmware of " + std::to_string(fileSize_) +
                      " bytes does not fit the pen's object of " + std::to_string(maxObjectSize_) +
                      " bytes."));
            return;
        }
        objectSize_ = maxObjectSize_;
    }
    Request(CreateCommand(objectSize_), cdfu::kDFUCtrlCreate,
            Text(" request DFU_CTRL_CREATE ") + Prefix() + " failed.");
}

// Blocks until the object's packets have gone or failed: 4096 bytes in 50-byte packets are 82
// sends, at least 410 ms of pauses at the default interval.
void DFUCommandController::OnCreated() {
    auto event = event_.lock();
    if (!event || !event->OnTransmit(firmware_, objectSize_, sent_)) {
        Fail(Text(" transfer packet failed."));
        return;
    }
    ReportProgress(Text(" request DFU_CTRL_CAL_CHECKSUM."));
    Request(std::make_unique<cdfu::DFUCtrlCalChecksum>(), cdfu::kDFUCtrlCalChecksum,
            Text(" request DFU_CTRL_CAL_CHECKSUM failed."));
}

void DFUCommandController::OnChecksum(const cdfu::DFUCtrlCalChecksumResponse& response) {
    // Both values cover the file from its start, not just this object, because sent_ is not reset
    // between objects: after two objects of 4096 bytes the pen must report offset 8192.
    if (response.offset != sent_.bytes || response.crc32 != sent_.crc32) {
        Fail(Text(" checksum mismatch. Sent " + std::to_string(sent_.bytes) + " bytes, crc32 " +
                  std::to_string(sent_.crc32) + "; the pen has " + std::to_string(response.offset) +
                  " bytes, crc32 " + std::to_string(response.crc32) + "."));
        return;
    }
    ReportProgress(Text(" request DFU_CTRL_EXECUTE. FieSize " + std::to_string(response.offset) +
                        ", Checksum crc32 " + std::to_string(response.crc32) + ". "));
    Request(std::make_unique<cdfu::DFUCtrlExecute>(), cdfu::kDFUCtrlExecute,
            Text(" request DFU_CTRL_EXECUTE failed."));
}

void DFUCommandController::OnExecuted() {
    if (sent_.bytes < fileSize_) {
        ReportProgress(Text(" request DFU_CTRL_CREATE."));
        CreateNextObject();
        return;
    }
    // Set before the event is told, since the upgrader's OnFinished asks IsFinished to decide
    // whether to start the next file or end.
    finished_ = true;
    if (auto event = event_.lock()) {
        event->OnFinished();
    }
}

void DFUCommandController::Request(std::unique_ptr<cdfu::DFUCtrlCommand> command, int opcode,
                                   const std::string& failureText) {
    // Awaited before the send: the response may arrive on the link's thread before Send returns.
    awaited_ = opcode;
    if (!SendCommand(std::move(command))) {
        awaited_ = 0;
        Fail(failureText);
    }
}

bool DFUCommandController::SendCommand(std::unique_ptr<cdfu::DFUCtrlCommand> command) {
    return sender_ && sender_->Send(cdfu::DFUControl::Create(std::move(command)));
}

// State first, message last: a listener called from here already finds the controller failed and
// awaiting nothing.
void DFUCommandController::Fail(const std::string& message) {
    failed_ = true;
    awaited_ = 0;
    ReportException(message);
}

void DFUCommandController::ReportException(const std::string& message) {
    if (auto event = event_.lock()) {
        event->OnException(message);
    }
}

void DFUCommandController::ReportProgress(const std::string& message) {
    if (auto event = event_.lock()) {
        event->OnCommandProgress(message);
    }
}

std::string DFUCommandController::Text(const std::string& rest) const {
    return Prefix() + rest;
}

std::unique_ptr<cdfu::DFUCtrlCommand> DFUDatCommandController::SelectCommand() const {
    return std::make_unique<cdfu::DFUCtrlSelectDat>();
}

std::unique_ptr<cdfu::DFUCtrlCommand> DFUDatCommandController::CreateCommand(
    std::uint64_t size) const {
    return std::make_unique<cdfu::DFUCtrlCreateDat>(size);
}

std::unique_ptr<cdfu::DFUCtrlCommand> DFUBinCommandController::SelectCommand() const {
    return std::make_unique<cdfu::DFUCtrlSelectBin>();
}

std::unique_ptr<cdfu::DFUCtrlCommand> DFUBinCommandController::CreateCommand(
    std::uint64_t size) const {
    return std::make_unique<cdfu::DFUCtrlCreateBin>(size);
}

}  // namespace dfu
}  // namespace libs
