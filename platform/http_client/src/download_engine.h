#pragma once

#include <curl/curl.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download_task.h"

namespace Quenby::Internal {

// Runs every download of the process on one thread ("http download"), started with the engine
// and joined when the process ends. Starting and cancelling hand the task to that thread and wake
// it; results are reported from it, never while the engine's lock is held, so a callback may start
// or cancel tasks itself.
class DownloadEngine {
public:
    static DownloadEngine& Instance();
    ~DownloadEngine();
    DownloadEngine(const DownloadEngine&) = delete;
    DownloadEngine& operator=(const DownloadEngine&) = delete;

    // False when a task of that id is still running or the engine cannot run.
    bool Start(std::shared_ptr<DownloadTask> task);
    // True when the task was running; it is then dropped without a report.
    bool Cancel(const std::string& id);

private:
    DownloadEngine();
    void Run();
    void Loop();
    void DropCancelled(const std::vector<std::shared_ptr<DownloadTask>>& cancelled);
    void BeginNew(const std::vector<std::shared_ptr<DownloadTask>>& tasks);
    void CollectFinished();
    bool IsRunning(const std::shared_ptr<DownloadTask>& task);
    // Takes the task out of the running table; false when a cancellation came first.
    bool Unregister(const std::shared_ptr<DownloadTask>& task);
    void Detach(CURL* handle);

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<DownloadTask>>
        running_;  // started, neither ended nor cancelled
    std::vector<std::shared_ptr<DownloadTask>> incoming_;
    std::vector<std::shared_ptr<DownloadTask>> cancelled_;
    bool stopping_ = false;

    CURLM* multi_ = nullptr;
    std::map<CURL*, std::shared_ptr<DownloadTask>> transfers_;  // only touched by the thread
    std::thread thread_;
};

}  // namespace Quenby::Internal
