/*
 * Hands upgrade packages to the ZintuUpdate3 library and turns its progress into callbacks.
 * Download registers a package with the library and files the task under its id, Setup attaches
 * the second callback to that task and arms the check timer, and each timer run polls the library
 * for the filed tasks. Download has to succeed before Setup, because Setup accepts only an id that
 * is already filed. The task map is read and changed only under mutex_, while library calls and
 * callbacks run outside the lock. The timer is armed again for as long as tasks remain.
 */
#include "libs/upgrade/upgrade_service_zu3.h"

#include <filesystem>

#include "vorn/application/application_base.h"
#include "vorn/application/global_application.h"
#include "vorn/application/log_hook.h"
#include "vorn/component/timer.h"
#include "vorn/config/layered_configuration.h"
#include "vorn/string/guid.h"
#include "vorn/update/lib_zintu_update3.h"

namespace libs::upgrade {

namespace {

constexpr const char* kLogName = "libs::upgrade::UpgradeServiceZu3";
constexpr const char* kTimerName = "Zu3CheckTimer";

// Without an application or a configuration the data path stays empty and the result is the
// relative path "update"; with a data path of "/var/app" it is "/var/app/update".
std::string LibraryFolder() {
    Vorn::ApplicationBase* application = Vorn::GetGlobalApplication();
    std::string dataPath;
    if (application && application->GetConfiguration()) {
        dataPath = application->GetConfiguration()->GetString("application.datapath", "");
    }
    return (std::filesystem::path(dataPath) / "update").string();
}

// An absent application, an empty lookup result and a subsystem of another type all end as a null
// timer, since dynamic_cast of a null pointer gives null. The callback is then dropped with a log
// line.
void ArmComponentTimer(std::function<void()> callback) {
    Vorn::ApplicationBase* application = Vorn::GetGlobalApplication();
    auto* timer =
        application
            ? dynamic_cast<Vorn::Component::Timer*>(application->FindSubsystem("TimerSystem").get())
            : nullptr;
    if (!timer) {
        VORN_HOOK_LOG(kLogName, 3) << "no timer component: upgrade progress is not followed";
        return;
    }
    timer->ReplaceTimer(kTimerName, callback, UpgradeServiceZu3::kCheckInterval, true, false);
}

}  // namespace

// Held by shared pointer, so a check that works on a copy of the map keeps its items alive even
// after they are erased from the map itself.
struct UpgradeServiceZu3::UpdateItem {
    // Identifies the task to the library when progress is asked. Its key is a new GUID and not the
    // caller's task id.
    ZintuUpdate3::ProgressReq task;
    std::string id;
    std::string name;
    DownloadCallback downloadCallback;
    // Empty until Setup fills it in; a setup result that finds it empty is only logged.
    SetupCallback setupCallback;
    // Set once the download failure was told: a failure that comes between the download check
    // and the setup check of one run is told by the setup check instead of being lost.
    std::atomic<bool> downloadFailureTold{false};
};

UpgradeServiceZu3::UpgradeServiceZu3()
    : UpgradeServiceZu3(std::make_shared<ZintuUpdate3::LibZintuUpdate3>(
                            ZintuUpdate3::LibZintuUpdate3::Options{LibraryFolder()}),
                        &ArmComponentTimer) {}

UpgradeServiceZu3::UpgradeServiceZu3(std::shared_ptr<ZintuUpdate3::LibZintuUpdate3> library,
                                     ArmTimer arm)
    : library_(std::move(library)), arm_(std::move(arm)) {}

UpgradeServiceZu3::~UpgradeServiceZu3() = default;

// Called only after something has failed, so code 0 is not a success here: it shares a result with
// 3, 5 and 6. Codes without a case, such as 1 or 2001, become kDownloadFailed.
UpgradeService::DownloadResult UpgradeServiceZu3::DownloadResultOf(int errorCode) {
    switch (errorCode) {
        case 0:
        case 3:
        case 5:
        case 6:
            return kDownloadKind3;
        case 4:
        case 2000:
            return kDownloadKind2;
        case 2003:
            return kDownloadChecksum;
        default:
            return kDownloadFailed;
    }
}

// Groups the codes as DownloadResultOf does, except that 2003 has no case of its own and becomes
// kSetupFailed.
UpgradeService::SetupResult UpgradeServiceZu3::SetupResultOf(int errorCode) {
    switch (errorCode) {
        case 0:
        case 3:
        case 5:
        case 6:
            return kSetupKind3;
        case 4:
        case 2000:
            return kSetupKind2;
        default:
            return kSetupFailed;
    }
}

// The callback hears of failures only: at once on the caller's thread when the library refuses the
// task, or later from a check run. A finished download is just logged.
void UpgradeServiceZu3::Download(const std::string& taskId, const std::string& name,
                                 const std::string& url, const std::string& md5,
                                 const std::string& setupArgs, DownloadCallback callback) {
    const std::string key = Vorn::Guid::Create().ToString("", true);
    ZintuUpdate3::ProgressReq task;
    task.key = key;
    // The display name is never empty: without a name the GUID stands in for it.
    task.displayName = name.empty() ? key : name;
    task.packageKey = key;
    ZintuUpdate3::SetupProxyReq request;
    request.task = task;
    request.key = key;
    request.url = url;
    request.md5 = md5;
    request.downloadRetries = 0;
    request.keepPackage = 0;
    request.setupArgs = setupArgs;
    ZintuUpdate3::SetupProxyRes response;
    ZintuUpdate3::ErrorRes error;
    if (library_->SetupProxy(request, response, error)) {
        auto item = std::make_shared<UpdateItem>();
        item->task = task;
        item->id = taskId;
        item->name = name;
        item->downloadCallback = std::move(callback);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            tasks_.emplace(taskId, item);
        }
        // Raised only after the item is in the map, because Setup looks at this flag before it
        // searches for the id.
        downloadStarted_ = true;
        return;
    }
    VORN_HOOK_LOG(kLogName, 3) << "zu3 setup proxy [" << taskId << "-" << name
                               << "] fail, error code : [" << error.code << "] | error msg : ["
                               << error.message << "]";
    // The callback is still whole here, because it is moved from only in the branch above, which
    // returns.
    if (callback) {
        callback(taskId, DownloadResultOf(error.code));
    }
}

// Starts no work in the library, which already got the address, digest and arguments from
// Download; that is why those parameters are unnamed here. It attaches the callback and starts the
// polling.
void UpgradeServiceZu3::Setup(const std::string& taskId, const std::string& name,
                              const std::string&, const std::string&, const std::string&,
                              SetupCallback callback) {
    bool attached = false;
    if (downloadStarted_) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = tasks_.find(taskId);
        if (found != tasks_.end()) {
            found->second->setupCallback = callback;
            attached = true;
        }
    }
    // A flag that is not set and an unknown id end alike: the caller hears kSetupFailed at once
    // and no timer is armed.
    if (!attached) {
        VORN_HOOK_LOG(kLogName, 3)
            << "zu3 setup proxy [" << taskId << "-" << name << "] fail, please call download first";
        if (callback) {
            callback(taskId, kSetupFailed);
        }
        return;
    }
    downloadStarted_ = false;
    ArmCheckTimer();
}

void UpgradeServiceZu3::ArmCheckTimer() {
    // A weak pointer keeps a pending timer from prolonging the service's life; once the service is
    // gone the callback does nothing. It requires the service to be owned by a shared_ptr,
    // otherwise the pointer is empty from the start.
    std::weak_ptr<UpgradeServiceZu3> self = weak_from_this();
    arm_([self] {
        if (auto service = self.lock()) {
            // The download check goes first because the setup check erases ended tasks and decides
            // whether the timer is armed again.
            service->CheckDownloadProgress();
            service->CheckSetUpProgress();
        }
    });
}

void UpgradeServiceZu3::TellDownloadFailure(UpdateItem& item, const ZintuUpdate3::ErrorRes& error) {
    // exchange returns the former value, so the first caller sees false and tells the failure, and
    // a later one sees true and leaves. Both checks of one run can thus meet the same failure
    // without telling it twice.
    if (item.downloadFailureTold.exchange(true)) {
        return;
    }
    if (item.downloadCallback) {
        item.downloadCallback(item.id, DownloadResultOf(error.code));
    }
    VORN_HOOK_LOG(kLogName, 3) << "[" << item.id << "-" << item.name
                               << "] download fail, error code: [" << error.code
                               << "] | error msg: [" << error.message << "]";
}

// Tells download failures but removes nothing; ended tasks stay filed until CheckSetUpProgress
// erases them. The loop runs on a copy, so a callback can call back into the service without
// blocking on mutex_.
void UpgradeServiceZu3::CheckDownloadProgress() {
    std::map<std::string, std::shared_ptr<UpdateItem>> tasks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks = tasks_;
    }
    for (const auto& [id, item] : tasks) {
        ZintuUpdate3::ProgressRes progress;
        ZintuUpdate3::ErrorRes error;
        // A task the library gives no progress for is passed over here and ends as a setup failure
        // in CheckSetUpProgress.
        if (!library_->Progress(item->task, progress, error)) {
            continue;
        }
        const bool downloading = progress.stage == ZintuUpdate3::kStageQueued ||
                                 progress.stage == ZintuUpdate3::kStageDownload;
        if (downloading && progress.result == ZintuUpdate3::kResultFailure) {
            TellDownloadFailure(*item, error);
        } else if (progress.stage == ZintuUpdate3::kStageDownload &&
                   progress.result == ZintuUpdate3::kResultSuccess) {
            VORN_HOOK_LOG(kLogName, 1) << "[" << id << "-" << item->name << "] download success";
        }
    }
}

// Sorts each task into setup done, setup failed, download failed or still running, and erases it
// in the first three cases. A callback runs before its task is erased.
void UpgradeServiceZu3::CheckSetUpProgress() {
    std::map<std::string, std::shared_ptr<UpdateItem>> tasks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks = tasks_;
    }
    for (const auto& [id, item] : tasks) {
        ZintuUpdate3::ProgressRes progress;
        ZintuUpdate3::ErrorRes error;
        const bool known = library_->Progress(item->task, progress, error);
        const bool inSetup = progress.stage == ZintuUpdate3::kStageSetup;
        bool remove = true;
        if (known && inSetup && progress.result == ZintuUpdate3::kResultSuccess) {
            VORN_HOOK_LOG(kLogName, 1) << "[" << id << "-" << item->name << "] setup success";
            if (item->setupCallback) {
                item->setupCallback(id, kSetupOk);
            }
        } else if (!known || (inSetup && progress.result == ZintuUpdate3::kResultFailure)) {
            if (item->setupCallback) {
                item->setupCallback(id, SetupResultOf(error.code));
            }
            VORN_HOOK_LOG(kLogName, 3)
                << "[" << id << "-" << item->name << "] setup fail, error code: [" << error.code
                << "] | error msg: [" << error.message << "]";
        } else if (progress.result == ZintuUpdate3::kResultFailure) {
            TellDownloadFailure(*item, error);
        } else {
            // A successful download also lands here, as its stage is not yet setup, so the polling
            // goes on until the setup itself ends.
            remove = false;  // still running
        }
        if (remove) {
            std::lock_guard<std::mutex> lock(mutex_);
            tasks_.erase(id);
        }
    }
    bool remaining = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        remaining = !tasks_.empty();
    }
    // Not arming again is what ends the polling once the last task is gone.
    if (remaining) {
        ArmCheckTimer();
    }
}

// Counts the tasks that Download filed and CheckSetUpProgress has not yet erased.
std::size_t UpgradeServiceZu3::TaskCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.size();
}

}  // namespace libs::upgrade
