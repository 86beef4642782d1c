/*
 * Runs each accepted update task on a thread of its own, from download through digest check to the
 * installer's end, and keeps its state for whoever asks. SetupProxy checks the request, enters a
 * TaskState under its key and starts RunTask, which calls Download and then Setup; Progress only
 * copies what that state holds. The download reports through callbacks that fill the same
 * TaskState and wake the waiting task thread. Two levels of locks are in play: Impl's mutex_ for
 * the map and the stop flag, and one mutex in each TaskState. A thread may take mutex_ while it
 * holds a task's mutex, so the reverse order must not be introduced.
 */
#include "vorn/update/lib_zintu_update3.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "installer_run.h"
#include "vorn/application/log_hook.h"
#include "vorn/http_client/http_download.h"
#include "vorn/system/wake_descriptor.h"
#include "vorn/thread/thread_name.h"

namespace ZintuUpdate3 {

namespace {

constexpr const char* kLogName = "ZintuUpdate3::LibZintuUpdate3";
constexpr const char* kInstallerName = "installer";

// Where one task stands; shared by its thread, Progress and the download callback.
struct TaskState {
    // Guards the fields below except thread, which SetupProxy sets under Impl's mutex_ and the
    // destructor joins.
    std::mutex mutex;
    // Signalled when a download attempt has its result and when the library stops; DownloadOnce
    // waits on it.
    std::condition_variable changed;
    int stage = kStageQueued;
    int result = kResultRunning;
    int percent = 0;
    ErrorRes error;
    std::optional<Quenby::DownloadResult> downloadResult;  // of the attempt under way
    bool stopping = false;                                 // the library is being destroyed
    std::thread thread;
};

// The download's share that has arrived. A complete download counts 99 until its digest is
// checked, so that 100 always means a good installer; a retry starting again from nothing does not
// take back what was told.
void RecordDownloaded(TaskState& task, std::uint64_t received, std::uint64_t total) {
    // Without an announced size there is no share to work out, and the division below would be by
    // zero.
    if (total == 0) {
        return;
    }
    // Whole percents, rounded down: 1000 of 3000 bytes give 33, and 3000 of 3000 give 100, which
    // the bound turns into 99.
    const auto share = static_cast<int>(std::min<std::uint64_t>(99, received * 100 / total));
    std::lock_guard<std::mutex> lock(task.mutex);
    task.percent = std::max(task.percent, share);
}

void SetStage(TaskState& task, int stage) {
    std::lock_guard<std::mutex> lock(task.mutex);
    task.stage = stage;
}

bool IsHttpsUrl(const std::string& url) {
    return url.rfind("https://", 0) == 0;
}

// A key names the task's folder, which goes when the task ends: it must not reach out of the
// library's folder.
bool IsPlainName(const std::string& name) {
    // The length 2 is given because the searched set holds a NUL character, at which a plain C
    // string would end. A NUL inside the key would cut the path short once it reaches a system
    // call.
    return name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

// Gives the reason against a request, or an empty string when there is none. Only the request
// itself is looked at here, so no lock is needed; whether the key is in use and whether the
// library is stopping are checked by SetupProxy under mutex_.
std::string Refusal(const SetupProxyReq& request) {
    if (request.key.empty()) {
        return "no task key";
    }
    if (!IsPlainName(request.key)) {
        return "the task key is not a plain name";
    }
    if (!IsHttpsUrl(request.url)) {
        return "the installer's address is not HTTPS";
    }
    if (!Quenby::IsMd5Text(request.md5)) {
        return "the installer's MD5 digest is not 32 hexadecimal digits";
    }
    return std::string();
}

}  // namespace

class LibZintuUpdate3::Impl {
public:
    explicit Impl(Options options) : options_(std::move(options)) {
        stopFd_ = Vorn::OpenWakeDescriptor("the update's stop");
    }

    // Stops in a fixed order: bar new tasks, wake those that run, join their threads, and only
    // then close the descriptor they may still be polling. The loops work on a copy of the map,
    // because the task threads need mutex_ in Stopping() and could not finish if it were held
    // during the joins.
    ~Impl() {
        std::map<std::string, std::shared_ptr<TaskState>> tasks;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            tasks = tasks_;
        }
        // One write serves all installers being waited for: RunInstaller only polls the descriptor
        // and does not read it, so it stays readable.
        const std::uint64_t one = 1;
        (void)!write(stopFd_, &one, sizeof one);
        for (auto& entry : tasks) {
            {
                // The task's own flag makes the download's progress callback return false. It is
                // set before the cancellation and the wake-up, and under the task's mutex, so that
                // a thread about to wait in DownloadOnce does not miss the stop.
                std::lock_guard<std::mutex> lock(entry.second->mutex);
                entry.second->stopping = true;
            }
            Quenby::CancelDownloadTask(DownloadId(entry.first));
            entry.second->changed.notify_all();
        }
        for (auto& entry : tasks) {
            if (entry.second->thread.joinable()) {
                entry.second->thread.join();
            }
        }
        close(stopFd_);
    }

    bool SetupProxy(const SetupProxyReq& request, SetupProxyRes& response, ErrorRes& error) {
        std::string refusal = Refusal(request);
        auto task = std::make_shared<TaskState>();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Entries stay in the map after their task has ended, so a key serves once in the
            // library's lifetime, even after a failure.
            if (refusal.empty() && tasks_.count(request.key)) {
                refusal = "the task key is in use";
            }
            if (refusal.empty() && stopping_) {
                refusal = "the library is stopping";
            }
            if (!refusal.empty()) {
                error = {kErrorInvalidRequest, refusal};
                VORN_HOOK_LOG(kLogName, 2) << "task " << request.key << " refused: " << refusal;
                return false;
            }
            tasks_[request.key] = task;
            // The thread starts while mutex_ is held, so the destructor, which copies the map
            // under the same lock, finds either no entry or one whose thread can be joined. The
            // lambda owns copies of the request and the state; the bare this is valid because the
            // destructor joins the thread before the members go.
            task->thread = std::thread([this, request, task] { RunTask(request, task); });
        }
        response.key = request.key;
        return true;
    }

    bool Progress(const ProgressReq& request, ProgressRes& response, ErrorRes& error) {
        // mutex_ is released before the task's mutex is taken, because DownloadOnce takes the two
        // in the opposite order; the shared pointer keeps the state alive in between.
        std::shared_ptr<TaskState> task;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto found = tasks_.find(request.key);
            if (found != tasks_.end()) {
                task = found->second;
            }
        }
        if (!task) {
            error = {kErrorUnknownTask, "no task " + request.key};
            return false;
        }
        std::lock_guard<std::mutex> lock(task->mutex);
        response.stage = task->stage;
        response.result = task->result;
        response.percent = task->percent;
        // Copied for each known task, so a caller's older error is overwritten with kErrorNone
        // while the task runs or after it succeeded.
        error = task->error;
        return true;
    }

private:
    // The destructor cancels a download by the same name under which DownloadOnce started it, so
    // both must build it here.
    static std::string DownloadId(const std::string& key) { return "zu3-" + key; }

    bool Stopping() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopping_;
    }

    // How a task ended, and whether its folder still holds what is needed.
    struct TaskEnd {
        ErrorRes error;
        bool keepFolder = false;
    };

    void RunTask(const SetupProxyReq& request, const std::shared_ptr<TaskState>& shared) {
        Vorn::SetCurrentThreadName("ZintuUpdateTask");
        const std::filesystem::path folder = std::filesystem::path(options_.folder) / request.key;
        TaskEnd end;
        try {
            // An exception that left the thread's function would end the whole process, so it
            // becomes a failed task. In that case end keeps its default keepFolder of false, and
            // the folder goes.
            end = DownloadAndSetUp(request, folder, shared);
        } catch (const std::exception& e) {
            end.error = {kErrorSetupFailed, e.what()};
        }
        // The folder goes before the result is told, so that a finished task has left nothing
        // behind that nobody needs.
        if (!end.keepFolder) {
            // With an error_code, remove_all reports a failure without throwing; a folder that
            // cannot be removed does not change the task's result.
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
        // Result and error are set under one lock, so Progress cannot see a failure without its
        // reason.
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (end.error.code == kErrorNone) {
            shared->result = kResultSuccess;
        } else {
            shared->result = kResultFailure;
            shared->error = end.error;
        }
    }

    TaskEnd DownloadAndSetUp(const SetupProxyReq& request, const std::filesystem::path& folder,
                             const std::shared_ptr<TaskState>& shared) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            // keepFolder is left at false here and after a failed download, so RunTask removes
            // whatever was written.
            return {{kErrorFolder, "cannot make " + folder.string() + ": " + ec.message()}};
        }
        SetStage(*shared, kStageDownload);
        const ErrorRes downloaded = Download(request, folder, shared);
        if (downloaded.code != kErrorNone) {
            return {downloaded};
        }
        SetStage(*shared, kStageSetup);
        bool installerRuns = false;
        const ErrorRes outcome = Setup(request, folder / kInstallerName, installerRuns);
        // keepPackage counts once the download is good, whatever the installer's outcome: with the
        // default of 1, a failed setup keeps its folder too.
        return {outcome, installerRuns || request.keepPackage != 0};
    }

    // One download attempt's result, or nothing when the library stops first.
    // The callbacks hold the task's state: the download thread may still call them for a moment
    // after a cancellation.
    std::optional<Quenby::DownloadResult> DownloadOnce(const SetupProxyReq& request,
                                                       const std::filesystem::path& folder,
                                                       const std::shared_ptr<TaskState>& shared) {
        TaskState& task = *shared;
        Quenby::CHttpDownloadRequestParam param(request.url);
        param.SetFileDirectory(folder.string());
        param.SetFileName(kInstallerName);
        param.SetFileMD5(request.md5);
        param.SetCover(true);
        param.SetMaxFileSize(options_.maxInstallerBytes);
        {
            std::lock_guard<std::mutex> lock(task.mutex);
            // A retry must not take the previous attempt's result for its own: the wait below
            // would return at once.
            task.downloadResult.reset();
        }
        const bool started = Quenby::StartDownloadTask(
            param,
            [shared](Quenby::DownloadResult result, const Quenby::CHttpDownloadResponseParam&) {
                std::lock_guard<std::mutex> lock(shared->mutex);
                shared->downloadResult = result;
                shared->changed.notify_all();
            },
            DownloadId(request.key),
            [shared](std::uint64_t received, std::uint64_t total) {
                // RecordDownloaded locks the task's mutex itself, so it has to come before the
                // lock taken here; std::mutex cannot be locked twice by one thread.
                RecordDownloaded(*shared, received, total);
                std::lock_guard<std::mutex> lock(shared->mutex);
                return !shared->stopping;
            });
        if (!started) {
            // A download that could not even start counts as a network error, which Download may
            // try again.
            return Quenby::kDownloadNetworkError;
        }
        std::unique_lock<std::mutex> lock(task.mutex);
        // The predicate runs with the task's mutex held and takes mutex_ inside Stopping(); this
        // sets the lock order for the class. When the stop ends the wait, downloadResult is
        // usually still empty, which tells Download to give up.
        task.changed.wait(lock, [&] { return task.downloadResult.has_value() || Stopping(); });
        return task.downloadResult;
    }

    // kErrorNone once the installer is in place with its digest checked.
    ErrorRes Download(const SetupProxyReq& request, const std::filesystem::path& folder,
                      const std::shared_ptr<TaskState>& shared) {
        TaskState& task = *shared;
        // The first attempt is number 0, so downloadRetries of 2 allows three attempts and 0
        // allows one.
        for (int attempt = 0;; ++attempt) {
            const auto result = DownloadOnce(request, folder, shared);
            if (!result) {
                return {kErrorDownload, "stopped"};
            }
            switch (*result) {
                case Quenby::kDownloadSuccess:
                case Quenby::kDownloadFileExists: {
                    std::lock_guard<std::mutex> lock(task.mutex);
                    // The one place that tells 100; RecordDownloaded stops at 99.
                    task.percent = 100;
                    return {};
                }
                // A wrong digest, an unwritable file and a file that is too large end the task at
                // once; the other failures reach the default branch and are tried again.
                case Quenby::kDownloadMd5Mismatch:
                    return {kErrorChecksum,
                            "the download does not have the MD5 digest " + request.md5};
                case Quenby::kDownloadFileError:
                    return {kErrorFileWrite, "cannot write into " + folder.string()};
                case Quenby::kDownloadTooLarge:
                    return {kErrorTooLarge, "the installer is larger than " +
                                                std::to_string(options_.maxInstallerBytes) +
                                                " bytes"};
                default:
                    if (attempt >= request.downloadRetries || Stopping()) {
                        return {kErrorDownload, "cannot download " + request.url};
                    }
            }
        }
    }

    // Runs the installer; kErrorNone when it succeeded. installerRuns tells that it was left
    // running because the library stops.
    ErrorRes Setup(const SetupProxyReq& request, const std::filesystem::path& installer,
                   bool& installerRuns) {
        std::error_code ec;
        // posix_spawn needs the execute permission on the file. The permissions are replaced, not
        // added to, so only the owner has access. A failure here is not reported itself: it shows
        // when the installer cannot be started.
        std::filesystem::permissions(installer, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
        std::vector<std::string> argv = {installer.string()};
        for (auto& word : SplitSetupArgs(request.setupArgs)) {
            argv.push_back(std::move(word));
        }
        int exitCode = -1;
        // exitCode changes its meaning with the outcome: for kNotStarted it is a system error
        // number, which strerror puts into words, and for kFailed an exit status or a signal's
        // number.
        switch (RunInstaller(argv, options_.setupTimeout, stopFd_, exitCode)) {
            case InstallerOutcome::kSucceeded:
                return {kErrorNone, std::string()};
            case InstallerOutcome::kNotStarted:
                return {kErrorSetupStart,
                        "cannot start " + installer.string() + ": " + std::strerror(exitCode)};
            case InstallerOutcome::kTimedOut:
                return {kErrorSetupFailed, "the installer ran too long and was ended"};
            case InstallerOutcome::kAbandoned:
                // Tells DownloadAndSetUp to keep the folder, since the program in it is still
                // being executed.
                installerRuns = true;
                return {kErrorSetupFailed, "stopped while the installer ran"};
            case InstallerOutcome::kFailed:
                break;
        }
        return {kErrorSetupFailed, "the installer ended with " + std::to_string(exitCode)};
    }

    // Constant after construction, so the task threads read it without a lock.
    const Options options_;
    int stopFd_ = -1;
    std::mutex mutex_;
    // Guarded by mutex_, like the map below.
    bool stopping_ = false;
    std::map<std::string, std::shared_ptr<TaskState>> tasks_;
};

LibZintuUpdate3::LibZintuUpdate3(Options options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

// Defined here because unique_ptr can destroy an Impl only where the type is complete; the header
// merely declares it.
LibZintuUpdate3::~LibZintuUpdate3() = default;

bool LibZintuUpdate3::SetupProxy(const SetupProxyReq& request, SetupProxyRes& response,
                                 ErrorRes& error) {
    return impl_->SetupProxy(request, response, error);
}

bool LibZintuUpdate3::Progress(const ProgressReq& request, ProgressRes& response, ErrorRes& error) {
    return impl_->Progress(request, response, error);
}

}  // namespace ZintuUpdate3
