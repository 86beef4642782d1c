/*
 * Carries one download from request to finished file. Begin prepares the folder, temporary file,
 * optional digest and easy handle; while the transfer runs, libcurl calls OnData to append bytes
 * and OnTransferInfo to report progress. Those callbacks can only abort the transfer, so they
 * leave flags behind from which Finish works out the real cause. Finish then closes, verifies and
 * renames the file. Failures go through Fail, which logs the reason and removes the temporary
 * file.
 */
#include "download_task.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>

#include "md5_digest.h"
#include "vorn/application/log_hook.h"

namespace Quenby::Internal {
namespace {

constexpr long kMaxRedirects = 5;
constexpr long kReceiveBufferBytes = 100 * 1024;
// While nothing arrives the progress callback is still asked this often, so that it can stop a
// stalled download.
constexpr auto kIdleReportInterval = std::chrono::seconds(1);

// The name must stay one entry inside the folder, so a slash, "." and ".." are refused. The length
// 2 is given so that the zero byte belongs to the searched set; a plain literal would end at the
// slash.
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

// write may take only part of the data: of 10 bytes it may accept 6, and the next round then
// offers the remaining 4.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t wrote = write(fd, data, size);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        data += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}

}  // namespace

bool IsAcceptableRequest(const CHttpDownloadRequestParam& request) {
    return (IsHttpUrl(request.GetUrl()) || IsHttpsUrl(request.GetUrl())) &&
           IsPlainFileName(request.GetFileName()) && !request.GetFileDirectory().empty() &&
           (request.GetFileMD5().empty() || IsMd5Text(request.GetFileMD5()));
}

DownloadTask::DownloadTask(CHttpDownloadRequestParam request, DownloadCallback callback,
                           std::string id, DownloadProgressCallback progress)
    : request_(std::move(request)),
      callback_(std::move(callback)),
      id_(std::move(id)),
      progress_(std::move(progress)) {}

DownloadTask::~DownloadTask() {
    RemoveTemporaryFile();
}

std::string DownloadTask::TargetPath() const {
    return (std::filesystem::path(request_.GetFileDirectory()) / request_.GetFileName()).string();
}

std::optional<DownloadResult> DownloadTask::Begin() {
    std::error_code error;
    std::filesystem::create_directories(request_.GetFileDirectory(), error);
    if (error)
        return Fail(kDownloadFileError, "cannot make the folder: " + error.message());
    // Asked before anything is created, so a file already in place ends the task without a
    // temporary file or a connection.
    if (auto existing = ExistingFileResult())
        return existing;
    if (!OpenTemporaryFile())
        return Fail(kDownloadFileError,
                    std::string("cannot make the temporary file: ") + std::strerror(errno));
    // Needs fd_ open, as the follower makes its own descriptor from it.
    if (!request_.GetFileMD5().empty())
        digest_.emplace(fd_);
    handle_ = MakeEasyHandle(request_.GetConnectTimeout());
    if (!handle_)
        return Fail(kDownloadNetworkError, "no transfer handle");
    ConfigureTransfer();
    return std::nullopt;
}

std::optional<DownloadResult> DownloadTask::ExistingFileResult() {
    std::error_code error;
    const auto status = std::filesystem::status(TargetPath(), error);
    if (!std::filesystem::exists(status))
        return std::nullopt;
    // Only a regular file can be "in place" or be replaced by one.
    if (!std::filesystem::is_regular_file(status))
        return Fail(kDownloadFileError, "something other than a file has its name");
    if (request_.GetCover())
        return std::nullopt;
    // An existing file that cannot be read yields an empty digest, whose length differs from the
    // expected one, and so counts as a mismatch.
    if (!request_.GetFileMD5().empty() && !SameMd5(Md5OfFile(TargetPath()), request_.GetFileMD5()))
        return Fail(kDownloadMd5Mismatch,
                    "the existing file does not have the expected MD5 and is not to be replaced");
    return kDownloadFileExists;
}

bool DownloadTask::OpenTemporaryFile() {
    // The temporary file lies in the target's folder so that the final rename stays within one
    // file system. For "a.zip" the pattern is ".a.zip.XXXXXX", and mkostemp overwrites the X's in
    // place with the name it chose.
    std::string pattern = (std::filesystem::path(request_.GetFileDirectory()) /
                           ("." + request_.GetFileName() + ".XXXXXX"))
                              .string();
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0)
        return false;
    temporaryPath_ = pattern;
    return true;
}

void DownloadTask::ConfigureTransfer() {
    CURL* curl = handle_.get();
    // Milliseconds are rounded up to the whole seconds libcurl takes: 1500 gives 2499 / 1000 = 2.
    // The minimum of 1 matters because 0 would switch the stall check off.
    const long stallSeconds = std::max(1L, (request_.GetStallTimeout() + 999) / 1000);
    Curl()->easy_setopt(curl, CURLOPT_URL, request_.GetUrl().c_str());
    Curl()->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    Curl()->easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Never from HTTPS down to plain HTTP.
    Curl()->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR,
                        IsHttpsUrl(request_.GetUrl()) ? "https" : "http,https");
    // With the next option this aborts a transfer that averages under one byte a second for
    // stallSeconds.
    Curl()->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Curl()->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    Curl()->easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    Curl()->easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DownloadTask::OnData);
    // libcurl keeps this address, so the task must not move while its handle is in use.
    Curl()->easy_setopt(curl, CURLOPT_WRITEDATA, this);
    Curl()->easy_setopt(curl, CURLOPT_ERRORBUFFER, error_);
    if (request_.GetMaxFileSize() != 0) {
        // libcurl refuses an announced length over the bound as soon as the headers are in;
        // OnData counts what arrives without one.
        const auto bound = std::min<std::uint64_t>(request_.GetMaxFileSize(),
                                                   std::numeric_limits<curl_off_t>::max());
        // The bound was capped first because curl_off_t is signed, and a larger unsigned value
        // would turn negative.
        Curl()->easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bound));
    }
    if (progress_) {
        Curl()->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &DownloadTask::OnTransferInfo);
        Curl()->easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        // libcurl leaves progress calls off by default; without this line OnTransferInfo would not
        // be called.
        Curl()->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
}

// Returning fewer bytes than were offered makes libcurl end the transfer with a general write
// error, so each refusal sets its flag first.
size_t DownloadTask::OnData(char* data, size_t size, size_t count, void* user) {
    auto* task = static_cast<DownloadTask*>(user);
    long status = 0;
    Curl()->easy_getinfo(task->handle_.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        task->badStatus_ = true;  // an error page is not the file
        return 0;
    }
    const size_t bytes = size * count;
    if (task->WouldPassBound(bytes)) {
        task->tooLarge_ = true;
        return 0;
    }
    if (!WriteAll(task->fd_, data, bytes)) {
        task->writeFailed_ = true;
        // Kept now because Finish runs later, when other calls may have changed errno.
        task->writeError_ = errno;
        return 0;
    }
    task->received_ += bytes;
    // Told only after the bytes are in the file, since the follower reads them back from there.
    if (task->digest_)
        task->digest_->Grew(task->received_);
    return bytes;
}

// A bound of 0 means no limit, and reaching the bound exactly is allowed: with a bound of 100 and
// 90 received, 10 more pass and 11 do not.
bool DownloadTask::WouldPassBound(size_t more) const {
    const std::uint64_t bound = request_.GetMaxFileSize();
    return bound != 0 && received_ + more > bound;
}

// A value other than 0 makes libcurl abort the transfer.
int DownloadTask::OnTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // libcurl's own counts include error pages and redirect bodies; only the file counts here.
    return static_cast<DownloadTask*>(user)->ReportProgress(false) ? 0 : 1;
}

// An empty reported_ differs from any count, so the first call gets through even at 0 bytes. After
// that an unchanged count is repeated only once the idle interval has passed, and not at all in
// the final call.
bool DownloadTask::ReportProgress(bool final) {
    const auto now = std::chrono::steady_clock::now();
    if (!progress_ || badStatus_ ||
        (reported_ == received_ && (final || now - reportedAt_ < kIdleReportInterval)))
        return true;
    reported_ = received_;
    reportedAt_ = now;
    // Starts as false so that a callback that throws, which CallCaller swallows, stops the
    // download.
    bool goOn = false;
    CallCaller("progress", [&] { goOn = progress_(received_, ExpectedSize()); });
    stopRequested_ = stopRequested_ || !goOn;
    return goOn;
}

// Gives 0 when the size is unknown: before a 200 answer, or when libcurl has no length and reports
// -1.
std::uint64_t DownloadTask::ExpectedSize() const {
    long status = 0;
    Curl()->easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    if (status != 200 ||
        Curl()->easy_getinfo(handle_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) !=
            CURLE_OK ||
        length < 0)
        return 0;
    return static_cast<std::uint64_t>(length);
}

// The order of the checks matters: aborts made by the callbacks also arrive as libcurl errors, so
// looking at the code first would report them as network failures.
DownloadResult DownloadTask::Finish(CURLcode code) {
    if (stopRequested_)
        return Fail(kDownloadStopped, "its progress callback asked to stop");
    if (tooLarge_ || code == CURLE_FILESIZE_EXCEEDED)
        return Fail(kDownloadTooLarge, "the file is larger than " +
                                           std::to_string(request_.GetMaxFileSize()) + " bytes");
    long status = 0;
    Curl()->easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &status);
    // The second half catches an error answer without a body, for which OnData never ran and
    // badStatus_ stayed false.
    if (badStatus_ || (code == CURLE_OK && status != 200))
        return Fail(kDownloadHttpError, "the server answered " + std::to_string(status));
    if (writeFailed_)
        return Fail(kDownloadFileError, std::string("cannot write: ") + std::strerror(writeError_));
    if (code != CURLE_OK)
        return Fail(kDownloadNetworkError,
                    error_[0] != '\0' ? error_ : Curl()->easy_strerror(code));
    // The whole file is here: the callback hears the last count even when libcurl did not ask.
    if (!ReportProgress(true))
        return Fail(kDownloadStopped, "its progress callback asked to stop");
    const int fd = fd_;
    // Forgotten before closing so that Fail cannot close the same number again, which another
    // thread may have been given meanwhile.
    fd_ = -1;
    // Some file systems report a failed write only on close, so the result is checked before the
    // file is accepted.
    if (close(fd) != 0)
        return Fail(kDownloadFileError, std::string("cannot write: ") + std::strerror(errno));
    if (digest_) {
        // Waits for the remaining bytes to be hashed; the follower's own descriptor still works
        // after the close above. A mismatch is found before the target name is touched.
        const std::string digest = digest_->Finish();
        if (!SameMd5(digest, request_.GetFileMD5()))
            return Fail(kDownloadMd5Mismatch,
                        "MD5 " + digest + ", expected " + request_.GetFileMD5());
    }
    // A file may have appeared since Begin looked. RENAME_NOREPLACE joins the check and the rename
    // in one step, so such a file is kept.
    const unsigned flags = request_.GetCover() ? 0 : RENAME_NOREPLACE;
    if (renameat2(AT_FDCWD, temporaryPath_.c_str(), AT_FDCWD, TargetPath().c_str(), flags) != 0) {
        if (errno == EEXIST)
            return Fail(kDownloadFileExists, "the file appeared meanwhile and is kept");
        return Fail(kDownloadFileError,
                    std::string("cannot rename into place: ") + std::strerror(errno));
    }
    // The path is given up so that the destructor has nothing to unlink.
    temporaryPath_.clear();
    return kDownloadSuccess;
}

DownloadResult DownloadTask::Fail(DownloadResult result, const std::string& reason) {
    VORN_HOOK_LOG("Quenby::DownloadTask",
                  result == kDownloadFileExists ? Vorn::LogInfo : Vorn::LogFailure)
        << "download " << id_ << " of " << UrlForLog(request_.GetUrl()) << " to " << TargetPath()
        << ": " << reason;
    RemoveTemporaryFile();
    return result;
}

// Resets what it releases, so the destructor can run it again after Fail without effect.
void DownloadTask::RemoveTemporaryFile() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temporaryPath_.empty()) {
        unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
}

void DownloadTask::Report(DownloadResult result) const {
    if (!callback_)
        return;
    CallCaller("result", [&] {
        callback_(result, CHttpDownloadResponseParam(request_.GetUrl(), request_.GetFileName(),
                                                     request_.GetFileDirectory()));
    });
}

// An exception must not travel through libcurl's C code from the progress callback, nor end the
// engine's loop from the result callback.
void DownloadTask::CallCaller(const char* which, const std::function<void()>& call) const {
    try {
        call();
    } catch (const std::exception& error) {
        VORN_HOOK_LOG("Quenby::DownloadTask", Vorn::LogError)
            << "download " << id_ << ": the " << which << " callback threw: " << error.what();
    } catch (...) {
        VORN_HOOK_LOG("Quenby::DownloadTask", Vorn::LogError)
            << "download " << id_ << ": the " << which << " callback threw";
    }
}

}  // namespace Quenby::Internal
