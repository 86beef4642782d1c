#pragma once

#include <functional>
#include <string>

namespace libs::upgrade {

// Downloads a new version's package and sets it up. Results arrive through the callbacks, on
// whatever thread learns them.
class UpgradeService {
public:
    // 1 general failure, 2 and 3 the update tool's two specific kinds, 4 a download-only kind.
    enum DownloadResult : int {
        kDownloadOk = 0,
        kDownloadFailed = 1,
        kDownloadKind2 = 2,
        kDownloadKind3 = 3,
        kDownloadChecksum = 4
    };
    // 0 success, 1 general failure, 2 and 3 the update tool's two specific kinds.
    enum SetupResult : int { kSetupOk = 0, kSetupFailed = 1, kSetupKind2 = 2, kSetupKind3 = 3 };

    using DownloadCallback = std::function<void(const std::string& taskId, DownloadResult)>;
    using SetupCallback = std::function<void(const std::string& taskId, SetupResult)>;

    virtual ~UpgradeService() = default;
    virtual void Download(const std::string& taskId, const std::string& name,
                          const std::string& url, const std::string& md5,
                          const std::string& setupArgs, DownloadCallback callback) = 0;
    virtual void Setup(const std::string& taskId, const std::string& name, const std::string& url,
                       const std::string& md5, const std::string& setupArgs,
                       SetupCallback callback) = 0;
    virtual void CheckDownloadProgress() = 0;
    virtual void CheckSetUpProgress() = 0;
};

}  // namespace libs::upgrade
