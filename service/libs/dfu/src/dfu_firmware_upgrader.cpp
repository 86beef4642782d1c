/*
 * Runs a whole upgrade from a folder: a controller for the .dat file completes, then one for the
 * .bin file, over one sender and receiver. Received objects enter at OnResponse, go to the
 * controller that Current picks, and come back as events on this class, which forwards them to the
 * listener or to the packet transmitter. lock_ covers the controllers, stopped_ and the timer
 * generation, and stays held during a transfer. Initialize must precede Start, and the upgrader
 * must be owned by a shared_ptr for its weak callbacks to work.
 */
#include "libs/dfu/dfu_firmware_upgrader.h"

#include "libs/common/dfu/dfu_response.h"
#include "libs/dfu/dfu_ctrl_response.h"
#include "vorn/application/log_hook.h"
#include "vorn/thread/relative_timer.h"

namespace libs {
namespace dfu {

namespace {

const char* const kDatKey = "dat";
const char* const kBinKey = "bin";
const char* const kTimerName = "DFU response";

}  // namespace

DFUControllerTable FindFirmwareFiles(const std::filesystem::path& folder,
                                     const std::shared_ptr<common::sender::Sender>& sender) {
    DFUControllerTable table;
    // Iteration order is unspecified, so with two .dat files either may be used; the match is
    // case-sensitive, and FILE.BIN is skipped. An unreadable folder throws, which Initialize
    // catches.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::filesystem::path extension = entry.path().extension();
        if (extension == ".dat" && table.count(kDatKey) == 0) {
            table[kDatKey] = std::make_shared<DFUDatCommandController>(
                std::make_shared<DFUFirmware>(entry.path()), sender);
        } else if (extension == ".bin" && table.count(kBinKey) == 0) {
            table[kBinKey] = std::make_shared<DFUBinCommandController>(
                std::make_shared<DFUFirmware>(entry.path()), sender);
        }
    }
    return table;
}

DFUFirmwareUpgrader::DFUFirmwareUpgrader(std::shared_ptr<common::sender::Sender> sender,
                                         std::shared_ptr<common::receiver::ReceiverDFU> receiver)
    : sender_(std::move(sender)),
      receiver_(std::move(receiver)),
      transmitter_(std::make_shared<DFUPacketTransmitter>(sender_)),
      responseTimer_(std::make_unique<Vorn::RelativeTimer>()) {
    responseTimer_->SetName("DFU");
}

DFUFirmwareUpgrader::~DFUFirmwareUpgrader() {
    transmitter_->Stop();
    responseTimer_->Stop();
}

void DFUFirmwareUpgrader::SetEvent(std::weak_ptr<DFUFirmwareUpgraderEvent> event) {
    event_ = std::move(event);
}

void DFUFirmwareUpgrader::SetPacketInterval(std::chrono::microseconds interval) {
    transmitter_->SetInterval(interval);
}

void DFUFirmwareUpgrader::SetResponseTimeout(std::chrono::milliseconds timeout) {
    responseTimeout_ = timeout;
}

bool DFUFirmwareUpgrader::Initialize(const std::filesystem::path& folder) {
    DFUControllerTable found;
    try {
        found = FindFirmwareFiles(folder, sender_);
    } catch (const std::filesystem::filesystem_error& e) {
        VORN_HOOK_LOG("libs::dfu::DFUFirmwareUpgrader::Initialize", Vorn::LogFailure)
            << "cannot read the firmware folder: " << e.what();
        return false;
    }
    if (found.empty()) {
        return false;
    }
    // Weak, because the controllers and transmitter are owned here and a strong reference would
    // form a cycle.
    const std::weak_ptr<DFUFirmwareUpgrader> self = weak_from_this();
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        for (auto& entry : found) {
            entry.second->SetEvent(self);
            controllers_.emplace(entry.first, entry.second);
        }
    }
    // The receiver outlives the upgrader: its callback must not keep a dropped upgrader alive.
    if (receiver_) {
        receiver_->SetCallback([self](const std::shared_ptr<common::object::Object>& object) {
            if (auto upgrader = self.lock()) {
                upgrader->OnResponse(object);
            }
        });
    }
    transmitter_->SetEvent(self);
    return true;
}

void DFUFirmwareUpgrader::Start() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (stopped_) {
        return;
    }
    // Checked before anything is sent: a package without a .bin file fails here rather than after
    // the .dat file has gone.
    for (const char* key : {kDatKey, kBinKey}) {
        if (controllers_.count(key) == 0) {
            OnException(std::string("Firmware package has no ") + key + " file.");
            return;
        }
    }
    controllers_[kDatKey]->Start();
    WatchResponse();
}

void DFUFirmwareUpgrader::Stop() {
    // Stopped before lock_ is taken: OnResponse holds the lock for a whole transfer, so the other
    // order would wait for the last packet instead of cutting the pause short.
    transmitter_->Stop();
    std::lock_guard<std::recursive_mutex> guard(lock_);
    stopped_ = true;
    ++timerGeneration_;
    responseTimer_->RemoveTimer(kTimerName);
}

void DFUFirmwareUpgrader::ClearControllers() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    controllers_.clear();
}

void DFUFirmwareUpgrader::OnResponse(const std::shared_ptr<common::object::Object>& object) {
    if (!object || object->GetType() != common::object::kDFUResponse) {
        return;
    }
    const auto& raw = static_cast<const common::dfu::DFUResponse&>(*object);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The returned shared_ptr keeps the controller alive even if a listener calls ClearControllers
    // while it runs.
    auto controller = Current();
    if (stopped_ || !controller) {
        return;
    }
    // Only the bytes the pen said it sent: padding is not part of the response.
    auto response = common::dfu::ParseCtrlResponse(raw.Data(), raw.ResponseLength());
    if (response) {
        controller->OnResponse(response);
    } else {
        controller->OnUnreadableResponse();
    }
    // The handler may have sent the next request, even after a long transfer; its timeout starts
    // counting only now.
    WatchResponse();
}

// The .dat controller until it finishes, then the .bin one; null if the one reached is missing or
// has failed, or if both are done.
std::shared_ptr<DFUCommandController> DFUFirmwareUpgrader::Current() const {
    for (const char* key : {kDatKey, kBinKey}) {
        auto found = controllers_.find(key);
        if (found == controllers_.end()) {
            return nullptr;
        }
        if (found->second->HasFailed()) {
            return nullptr;
        }
        if (!found->second->IsFinished()) {
            return found->second;
        }
    }
    return nullptr;
}

// Arms or removes the timeout to match the current controller; called with lock_ held. Raising the
// generation makes any earlier timeout stale, even if its callback is already running.
void DFUFirmwareUpgrader::WatchResponse() {
    const std::uint64_t generation = ++timerGeneration_;
    auto controller = Current();
    if (stopped_ || !controller || controller->AwaitedOpcode() == 0) {
        responseTimer_->RemoveTimer(kTimerName);
        return;
    }
    const std::weak_ptr<DFUFirmwareUpgrader> self = weak_from_this();
    responseTimer_->ReplaceTimer(
        kTimerName,
        [self, generation] {
            if (auto upgrader = self.lock()) {
                upgrader->OnResponseTimeout(generation);
            }
        },
        responseTimeout_, true, false);
}

void DFUFirmwareUpgrader::OnResponseTimeout(std::uint64_t generation) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // During a transfer the timer of the create request can fire and block on lock_. By the time
    // it gets in, WatchResponse has raised the generation, say from 3 to 4, and the old 3 is
    // dropped.
    if (stopped_ || generation != timerGeneration_) {
        return;
    }
    if (auto controller = Current()) {
        controller->OnResponseTimeout();
    }
}

// Serves both the controllers and the transmitter, so a failed send gives two messages: the
// transmitter's, then the controller's "transfer packet failed."
void DFUFirmwareUpgrader::OnException(const std::string& message) {
    if (auto event = event_.lock()) {
        event->OnException(message);
    }
}

void DFUFirmwareUpgrader::OnCommandProgress(const std::string& message) {
    if (auto event = event_.lock()) {
        event->OnCommandProgress(message);
    }
}

bool DFUFirmwareUpgrader::OnTransmit(const std::shared_ptr<DFUFirmware>& firmware,
                                     std::uint64_t count, DFUTransferTally& tally) {
    return transmitter_->Transmit(firmware, count, tally);
}

void DFUFirmwareUpgrader::OnTransmitProgress(std::uint64_t sent, std::uint64_t total) {
    if (auto event = event_.lock()) {
        event->OnTransmitProgress(sent, total);
    }
}

// Called by each controller as it finishes. The lock must be recursive because this runs inside
// OnResponse, which already holds it.
void DFUFirmwareUpgrader::OnFinished() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto bin = controllers_.find(kBinKey);
    if (bin != controllers_.end() && !bin->second->IsFinished() && !bin->second->HasFailed()) {
        // Waits for its select response; WatchResponse of the caller arms the timer.
        bin->second->Start();
        return;
    }
    auto dat = controllers_.find(kDatKey);
    if (dat != controllers_.end() && dat->second->IsFinished() && bin != controllers_.end() &&
        bin->second->IsFinished()) {
        OnCommandProgress("Upgrade finished!!!");
        if (auto event = event_.lock()) {
            event->OnFinished();
        }
    }
}

}  // namespace dfu
}  // namespace libs
