/*
 * Puts the Quenby HTTP client behind the DownloadLibrary interface: the parameters become a client
 * request, and the client's result enum reaches the caller's callback as a plain int.
 */
#include "libs/common/downloader/http/download_library.h"

#include "vorn/http_client/http_download.h"

namespace libs::common::downloader::http {
namespace {

class HttpClientLibrary : public DownloadLibrary {
public:
    explicit HttpClientLibrary(std::uint64_t maxFileBytes) : maxFileBytes_(maxFileBytes) {}

    bool Start(const HttpDownloadParameter& parameter, Done done,
               const std::string& taskId) override {
        Quenby::CHttpDownloadRequestParam request(parameter.url);
        request.SetFileDirectory(parameter.directory.u8string());
        request.SetFileName(parameter.fileName);
        request.SetCover(parameter.cover);
        request.SetMaxFileSize(maxFileBytes_);
        // Without checkMd5 the request carries no MD5, so a text left in parameter.md5 has no
        // effect.
        if (parameter.checkMd5)
            request.SetFileMD5(parameter.md5);
        return Quenby::StartDownloadTask(
            request,
            [done = std::move(done)](Quenby::DownloadResult result,
                                     const Quenby::CHttpDownloadResponseParam&) {
                // Only the result value is passed on; the response details are dropped here.
                done(static_cast<int>(result));
            },
            taskId);
    }

    // Takes the same id that was given to Start, which is why the caller chooses the id.
    bool Cancel(const std::string& taskId) override { return Quenby::CancelDownloadTask(taskId); }

private:
    const std::uint64_t maxFileBytes_;
};

}  // namespace

std::shared_ptr<DownloadLibrary> DownloadLibrary::Http(std::uint64_t maxFileBytes) {
    return std::make_shared<HttpClientLibrary>(maxFileBytes);
}

}  // namespace libs::common::downloader::http
