/*
 * Starts downloads under fresh GUID task ids and reports their results to one listener. A table
 * guarded by a mutex ties an id to its parameters until a result, a failed start or a successful
 * cancel removes it. The library and the listener are called with the mutex released, since either
 * may call back into this object. Destroying the downloader asks the library to cancel the tasks
 * still in the table.
 */
#include "libs/common/downloader/http/http_downloader.h"

#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "vorn/application/log_hook.h"
#include "vorn/http_client/http_download.h"
#include "vorn/string/guid.h"

namespace libs::common::downloader::http {
namespace {

constexpr const char* kLogName = "libs::common::downloader::http::HttpDownloader";

// The library's result values that leave the file in place.
bool IsSuccess(int resultValue) {
    return resultValue == 0 || resultValue == 3;
}

}  // namespace

// Owned by a shared_ptr so that callbacks can hold it weakly: a result that arrives after the
// downloader is gone finds nothing to lock and is dropped.
class HttpDownloader::Impl : public std::enable_shared_from_this<HttpDownloader::Impl> {
public:
    explicit Impl(std::shared_ptr<DownloadLibrary> library) : library_(std::move(library)) {}

    void SetEvent(const std::shared_ptr<HttpDownloaderEvent>& event) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Held weakly: the caller must keep the listener alive, and results for an expired one are
        // discarded.
        event_ = event;
    }

    std::string StartDownload(const HttpDownloadParameter& parameter) {
        if (parameter.checkMd5 && !Quenby::IsMd5Text(parameter.md5)) {
            VORN_HOOK_LOG(kLogName, 2) << "download of " << parameter.url
                                       << " not started: the MD5 to check is not 32 hex digits";
            return {};
        }
        const std::string id = Vorn::Guid::Create().ToString("", false);
        // Recorded first: the library may report the result before Start returns.
        {
            std::lock_guard<std::mutex> lock(mutex_);
            tasks_.emplace(id, parameter);
        }
        std::weak_ptr<Impl> self = weak_from_this();
        const bool started = library_->Start(
            parameter,
            [self, id](int resultValue) {
                if (auto impl = self.lock())
                    impl->OnDownloadResult(id, resultValue);
            },
            id);
        // The caller gets an empty id, so the entry made above must go too. Erasing does nothing
        // if a result has already removed it.
        if (!started) {
            std::lock_guard<std::mutex> lock(mutex_);
            tasks_.erase(id);
            return {};
        }
        return id;
    }

    // The mutex is let go around the library call, because a result reported during it takes the
    // same mutex in OnDownloadResult. If that result removes the entry first, the erase at the end
    // finds nothing and does no harm.
    bool CancelDownload(const std::string& id) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (tasks_.count(id) == 0)
                return false;
        }
        // A refused cancel keeps the entry, so a result that still comes finds its parameters.
        if (!library_->Cancel(id))
            return false;
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.erase(id);
        return true;
    }

    // Returns a copy, so that CancelAllDownload can walk the ids while CancelDownload locks the
    // mutex and erases entries.
    std::vector<std::string> TaskIds() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> ids;
        for (const auto& task : tasks_)
            ids.push_back(task.first);
        return ids;
    }

    void OnDownloadResult(const std::string& id, int resultValue) {
        std::string taskId;
        HttpDownloadParameter parameter;
        std::shared_ptr<HttpDownloaderEvent> event;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto found = tasks_.find(id);
            // The entry is taken out with the first result, so a second one for the same id counts
            // as unknown. The listener is told of an unknown one too, with an empty id and default
            // parameters.
            if (found != tasks_.end()) {
                taskId = found->first;
                parameter = found->second;
                tasks_.erase(found);
            } else {
                VORN_HOOK_LOG(kLogName, 2) << "a result for the unknown task " << id;
            }
            // The shared pointer taken here keeps the listener alive through the call below.
            event = event_.lock();
        }
        if (event)
            event->OnDownloadResponse(IsSuccess(resultValue), taskId, parameter);
    }

private:
    const std::shared_ptr<DownloadLibrary> library_;
    std::mutex mutex_;
    std::map<std::string, HttpDownloadParameter> tasks_;
    std::weak_ptr<HttpDownloaderEvent> event_;
};

HttpDownloader::HttpDownloader() : HttpDownloader(DownloadLibrary::Http()) {}

HttpDownloader::HttpDownloader(std::shared_ptr<DownloadLibrary> library)
    : impl_(std::make_shared<Impl>(std::move(library))) {}

HttpDownloader::~HttpDownloader() {
    CancelAllDownload();
}

void HttpDownloader::SetEvent(const std::shared_ptr<HttpDownloaderEvent>& event) {
    impl_->SetEvent(event);
}

std::string HttpDownloader::StartDownload(const HttpDownloadParameter& parameter) {
    return impl_->StartDownload(parameter);
}

void HttpDownloader::CancelAllDownload() {
    for (const auto& id : impl_->TaskIds())
        impl_->CancelDownload(id);
}

}  // namespace libs::common::downloader::http
