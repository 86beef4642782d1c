/*
 * Checks a download request, wraps it in a task and hands that to the engine; cancelling goes to
 * the engine by id alone.
 */
#include <memory>

#include "download_engine.h"
#include "download_task.h"
#include "vorn/application/log_hook.h"
#include "vorn/http_client/http_download.h"

namespace Quenby {

bool StartDownloadTask(const CHttpDownloadRequestParam& request, DownloadCallback callback,
                       const std::string& taskId, DownloadProgressCallback progress) {
    // Refused before a task exists, so the caller learns of it from the false returned and its
    // callback is not called.
    if (!Internal::IsAcceptableRequest(request)) {
        VORN_HOOK_LOG("Quenby::StartDownloadTask", Vorn::LogFailure)
            << "download " << taskId << " refused: the address, file name, folder or MD5 of "
            << Internal::UrlForLog(request.GetUrl()) << " is not acceptable";
        return false;
    }
    return Internal::DownloadEngine::Instance().Start(std::make_shared<Internal::DownloadTask>(
        request, std::move(callback), taskId, std::move(progress)));
}

bool CancelDownloadTask(const std::string& taskId) {
    return Internal::DownloadEngine::Instance().Cancel(taskId);
}

}  // namespace Quenby
