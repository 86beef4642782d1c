#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace Quenby {

// How a download task ended. Success and FileExists mean that the file is in place.
enum DownloadResult : int {
    kDownloadSuccess = 0,       // downloaded, checked and renamed into place
    kDownloadNetworkError = 1,  // no connection, TLS refused, time-out or broken transfer
    kDownloadHttpError = 2,     // the server answered with a status other than 200
    kDownloadFileExists = 3,    // the file was already there and was not to be overwritten
    kDownloadMd5Mismatch = 4,   // the content does not have the expected MD5 digest
    kDownloadFileError = 5,     // the folder or file could not be written
    kDownloadStopped = 6,       // the progress callback asked to stop
    kDownloadTooLarge = 7,      // the file is, or was announced as, larger than its bound
};

// What one download fetches and where it puts the file.
class CHttpDownloadRequestParam {
public:
    static constexpr long kDefaultConnectTimeoutMs = 10000;
    // A transfer that receives nothing for this long fails.
    static constexpr long kDefaultStallTimeoutMs = 30000;

    explicit CHttpDownloadRequestParam(std::string url) : url_(std::move(url)) {}

    // The folder (UTF-8); created with its parents when missing.
    void SetFileDirectory(const std::string& directory) { directory_ = directory; }
    // A plain file name inside the folder: no "/", not "." or "..".
    void SetFileName(const std::string& name) { fileName_ = name; }
    // 32 hexadecimal digits, either case; empty for no check.
    void SetFileMD5(const std::string& md5) { md5_ = md5; }
    // Whether an existing file of that name is replaced.
    void SetCover(bool cover) { cover_ = cover; }
    // A duration of 0 or less keeps the default: no transfer waits without a bound.
    void SetConnectTimeout(long milliseconds) {
        connectTimeoutMs_ = milliseconds > 0 ? milliseconds : kDefaultConnectTimeoutMs;
    }
    void SetStallTimeout(long milliseconds) {
        stallTimeoutMs_ = milliseconds > 0 ? milliseconds : kDefaultStallTimeoutMs;
    }
    // The largest file taken, in bytes; 0 for no bound. A download whose announced length or
    // received bytes pass it ends at once with kDownloadTooLarge.
    void SetMaxFileSize(std::uint64_t bytes) { maxFileBytes_ = bytes; }

    const std::string& GetUrl() const { return url_; }
    const std::string& GetFileDirectory() const { return directory_; }
    const std::string& GetFileName() const { return fileName_; }
    const std::string& GetFileMD5() const { return md5_; }
    bool GetCover() const { return cover_; }
    long GetConnectTimeout() const { return connectTimeoutMs_; }
    long GetStallTimeout() const { return stallTimeoutMs_; }
    std::uint64_t GetMaxFileSize() const { return maxFileBytes_; }

private:
    std::string url_;
    std::string directory_;
    std::string fileName_;
    std::string md5_;
    bool cover_ = false;
    long connectTimeoutMs_ = kDefaultConnectTimeoutMs;
    long stallTimeoutMs_ = kDefaultStallTimeoutMs;
    std::uint64_t maxFileBytes_ = 0;
};

// What a finished download reports: the request's address, file name and folder.
class CHttpDownloadResponseParam {
public:
    CHttpDownloadResponseParam(std::string url, std::string fileName, std::string directory)
        : url_(std::move(url)), fileName_(std::move(fileName)), directory_(std::move(directory)) {}

    const std::string& GetUrl() const { return url_; }
    const std::string& GetFileName() const { return fileName_; }
    const std::string& GetFileDirectory() const { return directory_; }

private:
    std::string url_;
    std::string fileName_;
    std::string directory_;
};

// Whether the text is an MD5 digest as SetFileMD5 takes it: 32 hexadecimal digits of either case.
bool IsMd5Text(const std::string& text);

using DownloadCallback =
    std::function<void(DownloadResult result, const CHttpDownloadResponseParam& response)>;

// How far a download has come: the bytes of the file received so far and the file's whole size
// (0 while the server has not told it). Runs on the library's download thread whenever more of the
// file has arrived, and once more with the last count when the transfer is complete; an error page
// or a redirect counts nothing. Returning false stops the download: it ends with kDownloadStopped
// and leaves no file behind. It may still run for a moment after CancelDownloadTask returned, so
// what it uses must not be destroyed with the canceller.
using DownloadProgressCallback = std::function<bool(std::uint64_t received, std::uint64_t total)>;

// Starts downloading in the background. The file is written to a temporary file in the folder and
// renamed into place only when the transfer is complete, the status was 200 and the MD5 digest
// (when given) matches. True when the task started; false for an empty address, an address that is
// not http or https, a file name that is not a plain name, a digest that is not 32 hexadecimal
// digits, or a task id already running. The callback then runs once, on the library's download
// thread, possibly before this call returns. Redirects are followed to HTTPS only (to HTTP too when
// the address itself is HTTP). The progress callback is optional.
bool StartDownloadTask(const CHttpDownloadRequestParam& request, DownloadCallback callback,
                       const std::string& taskId, DownloadProgressCallback progress = {});

// Cancels a running task: true when it was running and its callback will not run; false when no
// such task runs (it may be reporting its result right now). Its temporary file is removed.
bool CancelDownloadTask(const std::string& taskId);

}  // namespace Quenby
