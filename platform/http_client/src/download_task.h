#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "curl_handle.h"
#include "md5_follower.h"
#include "vorn/http_client/http_download.h"

namespace Quenby::Internal {

// Whether a request can be started: an http or https address, a plain file name, a folder, and a
// digest that is empty or 32 hexadecimal digits.
bool IsAcceptableRequest(const CHttpDownloadRequestParam& request);

// One file being downloaded: the transfer writes into a temporary file beside the target, whose
// digest, when one is asked for, is worked out beside the transfer on a thread of its own; Finish
// renames it into place when everything checks out. A task that ends
// any other way leaves no temporary file behind.
class DownloadTask {
public:
    DownloadTask(CHttpDownloadRequestParam request, DownloadCallback callback, std::string id,
                 DownloadProgressCallback progress = {});
    ~DownloadTask();
    DownloadTask(const DownloadTask&) = delete;
    DownloadTask& operator=(const DownloadTask&) = delete;

    const std::string& Id() const { return id_; }

    // Prepares the transfer (folder, existing file, temporary file, transfer handle). Returns the
    // result when the task ends here without a transfer.
    std::optional<DownloadResult> Begin();
    CURL* Handle() const { return handle_.get(); }
    // The transfer ended with `code`: checks it and puts the file in place.
    DownloadResult Finish(CURLcode code);
    // Calls the callback; an exception it throws is logged and goes no further.
    void Report(DownloadResult result) const;

private:
    // Runs one of the caller's callbacks on the download thread; what it throws is logged and
    // goes no further.
    void CallCaller(const char* which, const std::function<void()>& call) const;
    static size_t OnData(char* data, size_t size, size_t count, void* user);
    // Whether `more` bytes would take the file past the request's bound.
    bool WouldPassBound(size_t more) const;
    static int OnTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    // Tells the progress callback the count when it grew or a while has passed; false when the
    // callback asks to stop.
    bool ReportProgress(bool final);
    std::uint64_t ExpectedSize() const;
    std::string TargetPath() const;
    std::optional<DownloadResult> ExistingFileResult();
    bool OpenTemporaryFile();
    void ConfigureTransfer();
    DownloadResult Fail(DownloadResult result, const std::string& reason);
    void RemoveTemporaryFile();

    CHttpDownloadRequestParam request_;
    DownloadCallback callback_;
    std::string id_;
    DownloadProgressCallback progress_;
    std::uint64_t received_ = 0;  // bytes of the file written so far
    std::optional<std::uint64_t> reported_;
    std::chrono::steady_clock::time_point reportedAt_;
    bool stopRequested_ = false;
    EasyHandle handle_;
    char error_[CURL_ERROR_SIZE] = {};
    int fd_ = -1;
    std::string temporaryPath_;
    std::optional<Md5Follower> digest_;  // only when the request names a digest
    bool writeFailed_ = false;
    int writeError_ = 0;  // errno of the failed write
    bool badStatus_ = false;
    bool tooLarge_ = false;
};

}  // namespace Quenby::Internal
