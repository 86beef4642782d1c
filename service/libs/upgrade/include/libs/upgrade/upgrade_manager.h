#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "libs/upgrade/background_task.h"
#include "libs/upgrade/upgrade_service.h"
#include "libs/upgrade/upgrade_state_manager.h"

namespace libs::upgrade {

// Hands one task to the service for download, then for setup, and turns the results into the
// state manager's state.
// `ended` runs once the task's upgrade is over (a failed download or any setup result).
class UpgradeDownloader {
public:
    UpgradeDownloader(std::shared_ptr<UpgradeService> service,
                      std::shared_ptr<UpgradeStateManager> state,
                      std::function<void()> ended = nullptr);
    void Download(const std::string& taskId, const std::string& name, const std::string& url,
                  const std::string& md5, const std::string& setupArgs);
    void OnDownloadResult(const std::string& taskId, UpgradeService::DownloadResult result);

private:
    std::shared_ptr<UpgradeService> service_;
    std::shared_ptr<UpgradeStateManager> state_;
    std::function<void()> ended_;
};

class UpgradeInstaller {
public:
    UpgradeInstaller(std::shared_ptr<UpgradeService> service,
                     std::shared_ptr<UpgradeStateManager> state,
                     std::function<void()> ended = nullptr);
    void Install(const std::string& taskId, const std::string& name, const std::string& url,
                 const std::string& md5, const std::string& setupArgs);
    void OnSetupResult(const std::string& taskId, UpgradeService::SetupResult result);

private:
    std::shared_ptr<UpgradeService> service_;
    std::shared_ptr<UpgradeStateManager> state_;
    std::function<void()> ended_;
};

// Runs the service program's self-upgrade, one at a time: a request while one is under way is
// refused, so that two installers never run side by side.
class UpgradeManager {
public:
    // Runs a task in the background; the framework's thread pool in the program.
    using Post = PostTask;

    // Over the update library, on the framework's thread pool.
    UpgradeManager();
    UpgradeManager(std::shared_ptr<UpgradeService> service, Post post);

    // False when an upgrade is under way or the task could not be posted.
    bool StartUpgrade(const std::string& taskId, const std::string& name, const std::string& url,
                      const std::string& md5, const std::string& setupArgs);
    std::shared_ptr<UpgradeStateManager> GetStateManager() const { return state_; }
    bool IsUpgrading() const;

private:
    void RunTask(const std::string& taskId, const std::string& name, const std::string& url,
                 const std::string& md5, const std::string& setupArgs);
    void OnEnded();

    std::shared_ptr<UpgradeService> service_;
    std::shared_ptr<UpgradeStateManager> state_;
    std::shared_ptr<UpgradeDownloader> downloader_;
    std::shared_ptr<UpgradeInstaller> installer_;
    Post post_;
    mutable std::mutex mutex_;
    bool upgrading_ = false;
};

}  // namespace libs::upgrade
