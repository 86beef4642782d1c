#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "libs/common/downloader/http/http_download_parameter.h"

namespace libs::common::downloader::http {

// The part of the HTTP client library that the downloader uses, behind an interface so that tests
// can drive results themselves. `Start` takes the parameter as given (the MD5 only counts when
// `checkMd5` is set) and calls `done` once with the library's result value, 0 and 3 meaning that
// the file is in place.
class DownloadLibrary {
public:
    using Done = std::function<void(int resultValue)>;

    virtual bool Start(const HttpDownloadParameter& parameter, Done done,
                       const std::string& taskId) = 0;
    virtual bool Cancel(const std::string& taskId) = 0;
    virtual ~DownloadLibrary() = default;

    // The HTTP client library itself; a file over `maxFileBytes` (0 for no bound) ends as a failure
    // as soon as its announced length or the bytes received pass it.
    static std::shared_ptr<DownloadLibrary> Http(std::uint64_t maxFileBytes = 0);
};

}  // namespace libs::common::downloader::http
