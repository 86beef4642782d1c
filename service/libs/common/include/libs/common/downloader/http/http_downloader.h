#pragma once

#include <memory>
#include <string>

#include "libs/common/downloader/http/download_library.h"
#include "libs/common/downloader/http/http_download_parameter.h"
#include "libs/common/downloader/http/http_downloader_event.h"

namespace libs::common::downloader::http {

// Downloads files in the background and reports each finished one, with the parameter it was
// started with, to one event receiver. Results are matched to their task by its id. Destroying
// the downloader cancels what still runs.
class HttpDownloader {
public:
    HttpDownloader();
    explicit HttpDownloader(std::shared_ptr<DownloadLibrary> library);
    ~HttpDownloader();
    HttpDownloader(const HttpDownloader&) = delete;
    HttpDownloader& operator=(const HttpDownloader&) = delete;

    // Kept as a weak reference, replacing the previous receiver.
    void SetEvent(const std::shared_ptr<HttpDownloaderEvent>& event);
    // The new task's id (32 lower-case hexadecimal digits); empty when no download was started,
    // which includes a parameter that asks for an MD5 check without a 32-digit digest.
    std::string StartDownload(const HttpDownloadParameter& parameter);
    // Cancels every running task; a cancelled task is not reported.
    void CancelAllDownload();

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace libs::common::downloader::http
