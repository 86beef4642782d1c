#include "common/pen_link_log.h"
#include "upgrade/firmware/firmware_package.h"
#include "upgrade/firmware/firmware_upgrade.h"

namespace app {
namespace upgrade {
namespace firmware {

using libs::common::downloader::http::HttpDownloadParameter;

bool FirmwareUpgrade::Upgrade(std::string& refusal) {
    HttpDownloadParameter parameter;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!checkResult_) {
            refusal = "未进行版本检测";
            return false;
        }
        if (!checkResult_->hasUpdate) {
            refusal = "no firmware update available";
            return false;
        }
        if (state_ != kIdle) {
            refusal = "a firmware upgrade is under way";
            return false;
        }
        // The checker only keeps an update whose digest is 32 hexadecimal digits, so the file
        // name below is always a plain name.
        parameter.url = checkResult_->downloadUrl;
        parameter.checkMd5 = true;
        parameter.md5 = checkResult_->fileMd5;
        parameter.fileName = checkResult_->fileMd5 + ".zip";
        parameter.directory = folder_;
        parameter.cover = true;
        state_ = kDownloading;  // taken now, so that a second request waits its turn
    }
    Download(parameter);
    return true;
}

void FirmwareUpgrade::Download(const HttpDownloadParameter& parameter) {
    // Told before the task starts: its result may come from the downloader's thread before
    // StartDownload returns, and "downloading" must not follow it.
    PushFirmwareUpgradeState(kDownloading);
    const std::string id = downloader_.StartDownload(parameter);
    PEN_LINK_LOG(1) << "Download task id : " << id;
    if (id.empty()) {
        EndUpgrade(kDownloading, kDownloadFailed);
    }
}

void FirmwareUpgrade::OnDownloadResponse(bool result, std::string_view taskId,
                                         const HttpDownloadParameter& parameter) {
    PEN_LINK_LOG(1) << "Download response detail. \n"
                    << "Result : " << result << "\n"
                    << "Id : " << taskId << "\n"
                    << "Url : " << parameter.url << "\n"
                    << "Filename : " << parameter.fileName << "\n"
                    << "Dir : " << parameter.directory << "\n";
    if (!result) {
        EndUpgrade(kDownloading, kDownloadFailed);
        return;
    }
    if (RememberedState() != kDownloading) {
        return;  // stopped meanwhile (the pen went away)
    }
    if (!UnpackFirmwarePackage(parameter.directory / parameter.fileName)) {
        EndUpgrade(kDownloading, kUnpackFailed);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ != kDownloading) {
            return;
        }
        state_ = kWriting;
    }
    PushFirmwareUpgradeState(kWriting);
    DoUpgrading(parameter.directory);
}

}  // namespace firmware
}  // namespace upgrade
}  // namespace app
