#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "libs/common/downloader/http/http_downloader.h"
#include "libs/common/downloader/http/http_downloader_event.h"
#include "libs/common/object/object.h"
#include "libs/common/receiver/typed_receivers.h"
#include "libs/common/sender/sender.h"
#include "libs/dfu/dfu_events.h"
#include "libs/upgrade/update_server.h"
#include "upgrade/firmware/firmware_version_checker.h"
#include "upgrade/firmware/firmware_version_parameter.h"
#include "vorn/subsystem/subsystem.h"

namespace libs {
namespace common {
namespace pen {
class PenConnection;
class PenVersion;
}  // namespace pen
}  // namespace common
namespace dfu {
class DFUFirmwareUpgrader;
}
}  // namespace libs

namespace app {
namespace common {
struct HttpRequestData;
struct HttpResponseData;
}  // namespace common
namespace receiver {
class ReceiverSwitcher;
class LocalInterface;
}  // namespace receiver

namespace upgrade {
namespace firmware {

// Keeps the pen's firmware current: checks the update server when the pen reports its version,
// pushes "/firmwareVersion", and on "/api/v1/firmwareUpgrade" downloads the package, unpacks it
// into the firmware folder and writes it to the pen over Secure DFU, pushing each stage as
// "/firmwareUpgradeState". One upgrade runs at a time; a pen that goes away ends it as failed.
class FirmwareUpgrade : public Vorn::Subsystem,
                        public libs::dfu::DFUFirmwareUpgraderEvent,
                        public libs::common::downloader::http::HttpDownloaderEvent,
                        public std::enable_shared_from_this<FirmwareUpgrade> {
public:
    // The states of "/firmwareUpgradeState".
    enum State : int {
        kIdle = 0,
        kDownloading = 1,
        kDownloadFailed = 2,
        kUnpackFailed = 3,
        kWriting = 4,
        kWriteFailed = 5,
        kFinished = 6,
    };

    // A larger firmware package is refused while it downloads.
    static constexpr std::uint64_t kMaxPackageBytes = 16 * 1024 * 1024;

    explicit FirmwareUpgrade(const std::shared_ptr<receiver::ReceiverSwitcher>& switcher,
                             std::uint64_t maxPackageBytes = kMaxPackageBytes);
    ~FirmwareUpgrade() override;

    const char* Name() const override { return "app::upgrade::firmware::FirmwareUpgrade"; }

    std::shared_ptr<libs::common::receiver::ReceiverPen> GetReceiverPen() const {
        return receiverPen_;
    }
    std::shared_ptr<libs::common::receiver::ReceiverDFU> GetReceiverDFU() const {
        return receiverDfu_;
    }

    // The route "/api/v1/firmwareUpgrade".
    void OnFirmwareUpgrade(const common::HttpRequestData& request, common::HttpResponseData& reply);
    // A client opened the WebSocket path.
    void OnOpen();
    // Pen-state objects, on the link's receiving thread.
    void OnReceivedPen(const std::shared_ptr<libs::common::object::Object>& object);

    int RememberedState();
    std::filesystem::path FirmwareFolder() const { return folder_; }
    // Tests shorten the DFU response time-out.
    void SetDfuResponseTimeout(std::chrono::milliseconds timeout) { dfuTimeout_ = timeout; }

    // DFUFirmwareUpgraderEvent.
    void OnException(const std::string& message) override;
    void OnCommandProgress(const std::string& message) override;
    void OnTransmitProgress(std::uint64_t sent, std::uint64_t total) override;
    void OnFinished() override;
    // HttpDownloaderEvent.
    void OnDownloadResponse(
        bool result, std::string_view taskId,
        const libs::common::downloader::http::HttpDownloadParameter& parameter) override;

protected:
    bool Initialize(Vorn::Configuration& configuration) override;
    void Uninitialize() override {}

private:
    void OnConnection(const libs::common::pen::PenConnection& connection);
    void CheckVersion(const libs::common::pen::PenVersion& version);
    void CreateSender(const libs::common::pen::PenConnection& connection);
    void CreateVersionParameter(const libs::common::pen::PenConnection& connection);
    bool Upgrade(std::string& refusal);
    void Download(const libs::common::downloader::http::HttpDownloadParameter& parameter);
    void DoUpgrading(const std::filesystem::path& folder);
    // Stops the running download or transfer; returns the state it was in.
    int StopUpgrade();
    // Ends an upgrade in progress with a state, unless the upgrade was stopped meanwhile: the
    // remembered state must still be `from`. False when it was not.
    bool EndUpgrade(int from, int state);
    void RegisterRoute();

    void PushFirmwareUpgradeState(int state);
    void PushFirmwareVersion(const FirmwareVersionChecker& result);

    std::weak_ptr<receiver::ReceiverSwitcher> switcher_;
    std::shared_ptr<receiver::LocalInterface> local_;
    std::shared_ptr<libs::common::receiver::ReceiverPen> receiverPen_;
    std::shared_ptr<libs::common::receiver::ReceiverDFU> receiverDfu_;
    libs::common::downloader::http::HttpDownloader downloader_;
    libs::upgrade::UpdateServer server_;
    std::filesystem::path folder_;
    std::chrono::milliseconds dfuTimeout_{0};

    // The members that the link's thread, the server's threads and the downloader's thread all
    // replace; never held while calling into the upgrader, which may call back at once.
    std::mutex mutex_;
    std::shared_ptr<libs::common::sender::Sender> sender_;
    std::shared_ptr<FirmwareVersionParameter> parameter_;
    std::shared_ptr<FirmwareVersionChecker> checkResult_;
    std::shared_ptr<libs::dfu::DFUFirmwareUpgrader> upgrader_;
    int state_ = kIdle;
};

}  // namespace firmware
}  // namespace upgrade
}  // namespace app
