/*
 * Takes one self-upgrade from the request to its result. StartUpgrade claims the `upgrading_` flag
 * and posts RunTask, which asks the service for the download and then for the setup. The callbacks
 * turn the service's results into states of the shared state manager and then call OnEnded, which
 * clears the flag for the next request. `mutex_` guards only that flag and is never held during a
 * call to the service or to `post_`.
 */
#include "libs/upgrade/upgrade_manager.h"

#include "libs/upgrade/upgrade_service_zu3.h"
#include "vorn/application/log_hook.h"

namespace libs::upgrade {

namespace {

constexpr const char* kLogName = "libs::upgrade::UpgradeManager";

}  // namespace

UpgradeDownloader::UpgradeDownloader(std::shared_ptr<UpgradeService> service,
                                     std::shared_ptr<UpgradeStateManager> state,
                                     std::function<void()> ended)
    : service_(std::move(service)), state_(std::move(state)), ended_(std::move(ended)) {}

void UpgradeDownloader::Download(const std::string& taskId, const std::string& name,
                                 const std::string& url, const std::string& md5,
                                 const std::string& setupArgs) {
    // The callback holds a plain `this`, so the downloader has to live until the service has made
    // its last call.
    service_->Download(taskId, name, url, md5, setupArgs,
                       [this](const std::string& id, UpgradeService::DownloadResult result) {
                           OnDownloadResult(id, result);
                       });
}

void UpgradeDownloader::OnDownloadResult(const std::string&,
                                         UpgradeService::DownloadResult result) {
    switch (result) {
        case UpgradeService::kDownloadFailed:
        // A wrong checksum has no state of its own and is shown as a general failure.
        case UpgradeService::kDownloadChecksum:
            state_->SetState(UpgradeStateManager::kFailed);
            break;
        case UpgradeService::kDownloadKind2:
            state_->SetState(UpgradeStateManager::kFailedKind2);
            break;
        case UpgradeService::kDownloadKind3:
            state_->SetState(UpgradeStateManager::kFailedKind3);
            break;
        // A successful download is not the end: the setup is still to come, so no state is set and
        // the flag stays claimed.
        default:
            return;
    }
    // Runs after SetState, so whoever sees that the upgrade is over also finds its result.
    if (ended_) {
        ended_();
    }
}

UpgradeInstaller::UpgradeInstaller(std::shared_ptr<UpgradeService> service,
                                   std::shared_ptr<UpgradeStateManager> state,
                                   std::function<void()> ended)
    : service_(std::move(service)), state_(std::move(state)), ended_(std::move(ended)) {}

void UpgradeInstaller::Install(const std::string& taskId, const std::string& name,
                               const std::string& url, const std::string& md5,
                               const std::string& setupArgs) {
    service_->Setup(taskId, name, url, md5, setupArgs,
                    [this](const std::string& id, UpgradeService::SetupResult result) {
                        OnSetupResult(id, result);
                    });
}

void UpgradeInstaller::OnSetupResult(const std::string&, UpgradeService::SetupResult result) {
    switch (result) {
        case UpgradeService::kSetupOk:
            state_->SetState(UpgradeStateManager::kSetUp);
            break;
        case UpgradeService::kSetupFailed:
            state_->SetState(UpgradeStateManager::kFailed);
            break;
        case UpgradeService::kSetupKind2:
            state_->SetState(UpgradeStateManager::kFailedKind2);
            break;
        case UpgradeService::kSetupKind3:
            state_->SetState(UpgradeStateManager::kFailedKind3);
            break;
        // A result outside the list leaves the state as it was but still ends the upgrade;
        // otherwise the flag would block later requests.
        default:
            break;
    }
    if (ended_) {
        ended_();
    }
}

UpgradeManager::UpgradeManager()
    : UpgradeManager(std::make_shared<UpgradeServiceZu3>(), &PostToThreadPool) {}

// Members are built in the order of their declaration, so `service_` and `state_` must stay
// declared before the downloader and installer that are made from them.
UpgradeManager::UpgradeManager(std::shared_ptr<UpgradeService> service, Post post)
    : service_(std::move(service)),
      state_(std::make_shared<UpgradeStateManager>()),
      downloader_(std::make_shared<UpgradeDownloader>(service_, state_, [this] { OnEnded(); })),
      installer_(std::make_shared<UpgradeInstaller>(service_, state_, [this] { OnEnded(); })),
      post_(std::move(post)) {}

bool UpgradeManager::IsUpgrading() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return upgrading_;
}

// Takes the mutex itself, so a callback that runs within a service call would deadlock if the
// caller still held it.
void UpgradeManager::OnEnded() {
    std::lock_guard<std::mutex> lock(mutex_);
    upgrading_ = false;
}

bool UpgradeManager::StartUpgrade(const std::string& taskId, const std::string& name,
                                  const std::string& url, const std::string& md5,
                                  const std::string& setupArgs) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (upgrading_) {
            VORN_HOOK_LOG(kLogName, 2) << "upgrade " << taskId << " refused: one is under way";
            return false;
        }
        // Claimed before posting, because the task may run, and even end, before `post_` returns;
        // setting the flag afterwards would leave it claimed with nothing under way.
        upgrading_ = true;
    }
    const bool posted = post_(
        [this, taskId, name, url, md5, setupArgs] { RunTask(taskId, name, url, md5, setupArgs); });
    // A task that was not taken never reaches OnEnded, so the claim is given back here.
    if (!posted) {
        VORN_HOOK_LOG(kLogName, 3) << "upgrade " << taskId << " could not be started";
        std::lock_guard<std::mutex> lock(mutex_);
        upgrading_ = false;
    }
    return posted;
}

void UpgradeManager::RunTask(const std::string& taskId, const std::string& name,
                             const std::string& url, const std::string& md5,
                             const std::string& setupArgs) {
    downloader_->Download(taskId, name, url, md5, setupArgs);
    {
        // A download refused at once was reported already; a setup would only report a second,
        // vaguer failure over it.
        std::lock_guard<std::mutex> lock(mutex_);
        // OnEnded has cleared the flag if the failure was reported within the Download call.
        if (!upgrading_) {
            return;
        }
    }
    // A Download that returns without an end reported may still be running, so the setup is asked
    // for without waiting for the download's result.
    installer_->Install(taskId, name, url, md5, setupArgs);
}

}  // namespace libs::upgrade
