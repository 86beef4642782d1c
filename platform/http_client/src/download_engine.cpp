/*
 * Drives many downloads through one libcurl multi handle on a single thread. Start and Cancel, on
 * the caller's thread, only change the running table and the two queues under the mutex, then wake
 * the loop. The loop takes both queues, drops cancelled transfers, begins new ones, lets libcurl
 * work and collects what ended. A result is reported only by whoever manages to take the task out
 * of the running table, so a cancelled task stays silent.
 */
#include "download_engine.h"

#include <exception>

#include "vorn/application/log_hook.h"
#include "vorn/thread/thread_name.h"

namespace Quenby::Internal {
namespace {

// The longest wait for transfer activity before the thread looks at its queues again; starting
// and cancelling wake it at once.
constexpr int kPollMs = 1000;

}  // namespace

DownloadEngine& DownloadEngine::Instance() {
    static DownloadEngine engine;
    return engine;
}

DownloadEngine::DownloadEngine() {
    const CurlLibrary* library = Curl();
    multi_ = library == nullptr ? nullptr : library->multi_init();
    // A thread is started only when multi_ exists, so code that finds it joinable can use Curl()
    // and multi_ without a null check.
    if (multi_ != nullptr)
        thread_ = std::thread(&DownloadEngine::Run, this);
}

DownloadEngine::~DownloadEngine() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    // The thread is joined before multi_ is cleaned up, because Run still removes its handles from
    // multi_ on the way out.
    if (thread_.joinable()) {
        Curl()->multi_wakeup(multi_);
        thread_.join();
    }
    if (multi_ != nullptr)
        Curl()->multi_cleanup(multi_);
}

bool DownloadEngine::Start(std::shared_ptr<DownloadTask> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || !thread_.joinable() || running_.count(task->Id()) != 0)
            return false;
        // Registered in the same locked step as it is queued, so Cancel finds a task even before
        // the thread has picked it up.
        running_[task->Id()] = task;
        incoming_.push_back(std::move(task));
    }
    Curl()->multi_wakeup(multi_);
    return true;
}

bool DownloadEngine::Cancel(const std::string& id) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = running_.find(id);
        if (found == running_.end())
            return false;
        cancelled_.push_back(found->second);
        // Erasing the entry frees the id at once and makes a later Unregister of this task fail,
        // which is what suppresses its report.
        running_.erase(found);
    }
    Curl()->multi_wakeup(multi_);
    return true;
}

void DownloadEngine::Run() {
    Vorn::SetCurrentThreadName("http download");
    try {
        Loop();
    } catch (const std::exception& error) {
        VORN_HOOK_LOG("Quenby::DownloadEngine", Vorn::LogError)
            << "the download thread stops: " << error.what();
    } catch (...) {
        VORN_HOOK_LOG("Quenby::DownloadEngine", Vorn::LogError) << "the download thread stops";
    }
    // The handles leave multi_ before the map is cleared, since clearing it may destroy the tasks
    // that own them.
    for (const auto& transfer : transfers_)
        Curl()->multi_remove_handle(multi_, transfer.first);
    transfers_.clear();
}

void DownloadEngine::Loop() {
    for (;;) {
        std::vector<std::shared_ptr<DownloadTask>> incoming;
        std::vector<std::shared_ptr<DownloadTask>> cancelled;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_)
                return;
            incoming.swap(incoming_);
            cancelled.swap(cancelled_);
        }
        DropCancelled(cancelled);
        BeginNew(incoming);
        int active = 0;
        Curl()->multi_perform(multi_, &active);
        CollectFinished();
        // A wake-up sent while the thread is not polling makes the next poll return at once, so
        // work queued during this round does not wait out kPollMs.
        Curl()->multi_poll(multi_, nullptr, 0, kPollMs, nullptr);
    }
}

void DownloadEngine::DropCancelled(const std::vector<std::shared_ptr<DownloadTask>>& cancelled) {
    for (const auto& task : cancelled) {
        // A task cancelled before it began has no handle, and one whose start failed is not in
        // transfers_.
        if (task->Handle() != nullptr && transfers_.count(task->Handle()) != 0)
            Detach(task->Handle());
        VORN_HOOK_LOG("Quenby::DownloadEngine", Vorn::LogInfo)
            << "download " << task->Id() << " cancelled";
    }
}

void DownloadEngine::BeginNew(const std::vector<std::shared_ptr<DownloadTask>>& tasks) {
    for (const auto& task : tasks) {
        if (!IsRunning(task))
            continue;  // cancelled before it began
        if (const auto result = task->Begin()) {
            if (Unregister(task))
                task->Report(*result);
            continue;
        }
        if (Curl()->multi_add_handle(multi_, task->Handle()) != CURLM_OK) {
            if (Unregister(task))
                task->Report(kDownloadNetworkError);
            continue;
        }
        transfers_[task->Handle()] = task;
    }
}

void DownloadEngine::CollectFinished() {
    int left = 0;
    while (CURLMsg* message = Curl()->multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        const auto found = transfers_.find(message->easy_handle);
        if (found == transfers_.end())
            continue;
        // Task and code are copied first: Detach erases the map entry and, by removing the handle,
        // invalidates the message.
        const std::shared_ptr<DownloadTask> task = found->second;
        const CURLcode code = message->data.result;
        Detach(message->easy_handle);
        // Unregistering comes before Finish, so a task cancelled by now never reaches the rename
        // into place.
        if (Unregister(task))
            task->Report(task->Finish(code));
    }
}

bool DownloadEngine::IsRunning(const std::shared_ptr<DownloadTask>& task) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = running_.find(task->Id());
    // The id alone is not enough: when "a" is cancelled and started again, the old task finds the
    // new one under its id and must not take it for itself.
    return found != running_.end() && found->second == task;
}

bool DownloadEngine::Unregister(const std::shared_ptr<DownloadTask>& task) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = running_.find(task->Id());
    if (found == running_.end() || found->second != task)
        return false;
    running_.erase(found);
    return true;
}

void DownloadEngine::Detach(CURL* handle) {
    Curl()->multi_remove_handle(multi_, handle);
    transfers_.erase(handle);
}

}  // namespace Quenby::Internal
