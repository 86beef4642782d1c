#pragma once

#include <string_view>

#include "libs/common/downloader/http/http_download_parameter.h"

namespace libs::common::downloader::http {

// What the owner of a downloader implements to hear of finished downloads.
class HttpDownloaderEvent {
public:
    // `result` is true when the file is in place. Runs on the download library's thread.
    virtual void OnDownloadResponse(bool result, std::string_view taskId,
                                    const HttpDownloadParameter& parameter) = 0;
    virtual ~HttpDownloaderEvent() = default;
};

}  // namespace libs::common::downloader::http
