#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "libs/upgrade/upgrade_service.h"

namespace ZintuUpdate3 {
class LibZintuUpdate3;
struct ErrorRes;
}  // namespace ZintuUpdate3

namespace libs::upgrade {

// The update service over the update library: one library task per upgrade, polled by the
// one-shot timer "Zu3CheckTimer" while tasks remain.
class UpgradeServiceZu3 : public UpgradeService,
                          public std::enable_shared_from_this<UpgradeServiceZu3> {
public:
    static constexpr std::chrono::seconds kCheckInterval{5};
    // Arms the check timer once with the callback.
    using ArmTimer = std::function<void(std::function<void()> callback)>;

    // The library's folder is "update" in `application.datapath`; the timer is the timer
    // component's.
    UpgradeServiceZu3();
    UpgradeServiceZu3(std::shared_ptr<ZintuUpdate3::LibZintuUpdate3> library, ArmTimer arm);
    ~UpgradeServiceZu3() override;

    void Download(const std::string& taskId, const std::string& name, const std::string& url,
                  const std::string& md5, const std::string& setupArgs,
                  DownloadCallback callback) override;
    void Setup(const std::string& taskId, const std::string& name, const std::string& url,
               const std::string& md5, const std::string& setupArgs,
               SetupCallback callback) override;
    void CheckDownloadProgress() override;
    void CheckSetUpProgress() override;

    // The results that the library's error codes give.
    static DownloadResult DownloadResultOf(int errorCode);
    static SetupResult SetupResultOf(int errorCode);

    std::size_t TaskCount();

private:
    struct UpdateItem;
    void ArmCheckTimer();
    // Tells the task's download failure once.
    void TellDownloadFailure(UpdateItem& item, const ZintuUpdate3::ErrorRes& error);

    std::shared_ptr<ZintuUpdate3::LibZintuUpdate3> library_;
    ArmTimer arm_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<UpdateItem>> tasks_;
    std::atomic<bool> downloadStarted_{false};
};

}  // namespace libs::upgrade
