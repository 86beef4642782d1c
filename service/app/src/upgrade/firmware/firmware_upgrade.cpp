/*
 * Runs the upgrade from its set-up to the write to the pen and its end. DoUpgrading starts a
 * transfer whose outcome comes back through OnException or OnFinished, and both go through
 * EndUpgrade, which lets one ending win. Methods copy what they need under mutex_ and release it
 * before pushing or calling the upgrader.
 */
#include "upgrade/firmware/firmware_upgrade.h"

#include "common/pen_link_log.h"
#include "libs/dfu/dfu_firmware_upgrader.h"
#include "receiver/receiver_switcher.h"
#include "upgrade/firmware/firmware_folder.h"
#include "vorn/config/configuration.h"

namespace app {
namespace upgrade {
namespace firmware {

FirmwareUpgrade::FirmwareUpgrade(const std::shared_ptr<receiver::ReceiverSwitcher>& switcher,
                                 std::uint64_t maxPackageBytes)
    : switcher_(switcher),
      local_(switcher ? switcher->GetLocalInterface() : nullptr),
      receiverPen_(std::make_shared<libs::common::receiver::ReceiverPen>()),
      receiverDfu_(std::make_shared<libs::common::receiver::ReceiverDFU>()),
      downloader_(libs::common::downloader::http::DownloadLibrary::Http(maxPackageBytes)) {
    receiverPen_->SetCallback([this](const std::shared_ptr<libs::common::object::Object>& object) {
        OnReceivedPen(object);
    });
}

FirmwareUpgrade::~FirmwareUpgrade() {
    StopUpgrade();
}

bool FirmwareUpgrade::Initialize(Vorn::Configuration& configuration) {
    folder_ =
        std::filesystem::path(configuration.GetString("application.datapath", "")) / "firmware";
    server_ = libs::upgrade::UpdateServer::FromConfiguration(configuration);
    try {
        RemoveFolder(folder_);
    } catch (const std::exception& e) {
        // Leftovers only cost space; the next download replaces its own file.
        PEN_LINK_LOG(2) << "cannot clean the firmware folder " << folder_.string() << ": "
                        << e.what();
    }
    // shared_from_this needs an owning shared_ptr, so this cannot move into the constructor.
    downloader_.SetEvent(shared_from_this());
    if (local_) {
        local_->AddOpenCallback([this] { OnOpen(); });
    }
    // Comes last, since a request may arrive once the route exists and needs folder_ to be set.
    RegisterRoute();
    return true;
}

int FirmwareUpgrade::RememberedState() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

void FirmwareUpgrade::OnOpen() {
    std::shared_ptr<FirmwareVersionChecker> result;
    int state = kIdle;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        state = state_;
        result = checkResult_;
    }
    // A running upgrade outranks the version result. Outcomes are not replayed: after a failed
    // write state_ is kIdle again, so a new client gets the version instead.
    if (state != kIdle) {
        PushFirmwareUpgradeState(state);
    } else if (result) {
        PushFirmwareVersion(*result);
    }
}

// Test and reset share one lock, so two endings cannot both report. If OnFinished comes first, it
// finds 4, stores 0 and pushes 6; a late OnException then finds 0 and pushes nothing.
bool FirmwareUpgrade::EndUpgrade(int from, int state) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ != from) {
            return false;
        }
        state_ = kIdle;
    }
    PushFirmwareUpgradeState(state);
    return true;
}

void FirmwareUpgrade::DoUpgrading(const std::filesystem::path& folder) {
    // Clears away an earlier upgrader; state_ stays as it is, so the kWriting set before this call
    // survives.
    StopUpgrade();
    std::shared_ptr<libs::common::sender::Sender> sender;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sender = sender_;
    }
    auto upgrader = std::make_shared<libs::dfu::DFUFirmwareUpgrader>(sender, receiverDfu_);
    if (dfuTimeout_.count() > 0) {
        upgrader->SetResponseTimeout(dfuTimeout_);
    }
    upgrader->SetEvent(weak_from_this());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stored before Initialize and Start, so that StopUpgrade can reach the upgrader while
        // they run.
        upgrader_ = upgrader;
    }
    if (sender && upgrader->Initialize(folder)) {
        upgrader->Start();
        return;
    }
    PEN_LINK_LOG(2) << "Upgrader initialize failed.";
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // StopUpgrade may have taken the upgrader out meanwhile, and another may stand in its
        // place; only this one is dropped.
        if (upgrader_ == upgrader) {
            upgrader_.reset();
        }
    }
    // Also reached without a sender. If OnException has already ended the upgrade, this does
    // nothing.
    EndUpgrade(kWriting, kWriteFailed);
}

int FirmwareUpgrade::StopUpgrade() {
    downloader_.CancelAllDownload();
    std::shared_ptr<libs::dfu::DFUFirmwareUpgrader> upgrader;
    int state = kIdle;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapping under the lock hands the upgrader to one caller only, so concurrent stops do
        // not both stop it.
        upgrader.swap(upgrader_);
        state = state_;
    }
    if (upgrader) {
        upgrader->Stop();
        upgrader->ClearControllers();
    }
    return state;
}

void FirmwareUpgrade::OnException(const std::string& message) {
    PEN_LINK_LOG(2) << "Upgrade exception : " << message;
    EndUpgrade(kWriting, kWriteFailed);
}

void FirmwareUpgrade::OnCommandProgress(const std::string& message) {
    PEN_LINK_LOG(1) << "Upgrade command progress : " << message;
}

void FirmwareUpgrade::OnTransmitProgress(std::uint64_t sent, std::uint64_t total) {
    // A total of 0 gives 0 instead of a division by zero; 512 of 2048 gives 25.
    const float percent =
        total ? static_cast<float>(sent) * 100.0f / static_cast<float>(total) : 0.0f;
    PEN_LINK_LOG(1) << "Upgrade transmit progress : " << percent << " % .";
}

void FirmwareUpgrade::OnFinished() {
    PEN_LINK_LOG(1) << "Upgrade finished.";
    if (!EndUpgrade(kWriting, kFinished)) {
        return;
    }
    // The walk in RemoveFolder can throw; the success is already pushed, so the error is only
    // logged.
    try {
        RemoveFolder(folder_);
    } catch (const std::exception& e) {
        PEN_LINK_LOG(2) << "cannot clean the firmware folder: " << e.what();
    }
}

}  // namespace firmware
}  // namespace upgrade
}  // namespace app
