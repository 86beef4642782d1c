#include "size_capped_log_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <utility>
#include <vector>

namespace Vorn::Platform {
namespace fs = std::filesystem;

namespace {

// "yyyymmdd-hhmmss_<pid>_<nnnnnn>.log", the part of a file name after "<name>_".
bool IsFileNameTail(const std::string& tail) {
    std::size_t i = 0;
    auto digits = [&](std::size_t minimum, std::size_t maximum) {
        std::size_t count = 0;
        while (i < tail.size() && std::isdigit(static_cast<unsigned char>(tail[i])) &&
               count < maximum) {
            ++i;
            ++count;
        }
        return count >= minimum;
    };
    auto literal = [&](const char* text) {
        const std::string expected(text);
        if (tail.compare(i, expected.size(), expected) != 0) {
            return false;
        }
        i += expected.size();
        return true;
    };
    return digits(8, 8) && literal("-") && digits(6, 6) && literal("_") && digits(1, 10) &&
           literal("_") && digits(6, 6) && literal(".log") && i == tail.size();
}

struct ExistingFile {
    std::string name;
    timespec modified;
    std::uint64_t size;
};

bool OlderThan(const ExistingFile& a, const ExistingFile& b) {
    if (a.modified.tv_sec != b.modified.tv_sec) {
        return a.modified.tv_sec < b.modified.tv_sec;
    }
    if (a.modified.tv_nsec != b.modified.tv_nsec) {
        return a.modified.tv_nsec < b.modified.tv_nsec;
    }
    return a.name < b.name;
}

int ErrorOr(int fallback) {
    return errno != 0 ? errno : fallback;
}

}  // namespace

SizeCappedLogFiles::SizeCappedLogFiles(std::string name, fs::path folder, std::uint64_t totalLimit,
                                       std::uint64_t fileLimit)
    : name_(std::move(name)),
      folder_(std::move(folder)),
      totalLimit_(totalLimit),
      fileLimit_(fileLimit) {}

SizeCappedLogFiles::~SizeCappedLogFiles() {
    Close();
    if (folderFd_ >= 0) {
        ::close(folderFd_);
    }
}

int SizeCappedLogFiles::Open() {
    if (const int error = OpenFolder(); error != 0) {
        return error;
    }
    return StartNewFile();
}

int SizeCappedLogFiles::OpenFolder() {
    if (folderFd_ >= 0) {
        return 0;
    }
    if (::mkdir(folder_.c_str(), kFolderMode) != 0 && errno != EEXIST) {
        return ErrorOr(EIO);
    }
    const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return ErrorOr(EIO);
    }
    // Narrowed through the descriptor, so that a folder put in its place meanwhile is not touched.
    // A folder of another account keeps the rights its owner gave it.
    struct stat info {};
    if (::fstat(fd, &info) != 0 ||
        (info.st_uid == ::geteuid() && (info.st_mode & 07777) != kFolderMode &&
         ::fchmod(fd, kFolderMode) != 0)) {
        const int error = ErrorOr(EIO);
        ::close(fd);
        return error;
    }
    folderFd_ = fd;
    return 0;
}

void SizeCappedLogFiles::Close() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

void SizeCappedLogFiles::Write(const std::string& record) {
    // A file that could not be started is tried again with each record: the thread that failed
    // may have lacked the folder's rights (one checking files as another account), the next
    // writer has them.
    if (file_ == nullptr && (!startFailed_ || StartNewFile() != 0)) {
        return;
    }
    const std::uint64_t limit = EffectiveFileLimit();
    std::size_t length = record.size();
    if (limit != 0 && currentSize_ + length > limit) {
        // Rotation failures leave the current file closed; the record is then lost, not the
        // program.
        if (currentSize_ > 0 && StartNewFile() != 0) {
            return;
        }
        length = static_cast<std::size_t>(std::min<std::uint64_t>(length, limit));
    }
    currentSize_ += std::fwrite(record.data(), 1, length, file_);
    std::fflush(file_);
}

std::uint64_t SizeCappedLogFiles::EffectiveFileLimit() const {
    if (totalLimit_ != 0 && (fileLimit_ == 0 || totalLimit_ < fileLimit_)) {
        return totalLimit_;
    }
    return fileLimit_;
}

std::string SizeCappedLogFiles::NextFileName() {
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    char counter[16] = {};
    std::snprintf(counter, sizeof counter, "%06u", fileCounter_++ % 1000000u);
    return name_ + "_" + stamp + "_" + std::to_string(::getpid()) + "_" + counter + ".log";
}

bool SizeCappedLogFiles::IsFileOfThisLog(const std::string& fileName) const {
    const std::string prefix = name_ + "_";
    return fileName.size() > prefix.size() && fileName.compare(0, prefix.size(), prefix) == 0 &&
           IsFileNameTail(fileName.substr(prefix.size()));
}

int SizeCappedLogFiles::StartNewFile() {
    Close();
    startFailed_ = true;  // until the new file is open
    RemoveOldestBeyondLimit();
    const std::string fileName = NextFileName();
    currentPath_ = folder_ / fileName;
    // Private from creation: the umask may only narrow the mode. What another process put under
    // the name is neither followed nor waited on.
    const int fd =
        ::openat(folderFd_, fileName.c_str(),
                 O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        return ErrorOr(EIO);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return EINVAL;
    }
    if (info.st_uid == ::geteuid() && (info.st_mode & 07777) != kFileMode) {
        ::fchmod(fd, kFileMode);  // a file of the same name left by an older run
    }
    file_ = ::fdopen(fd, "a");
    if (file_ == nullptr) {
        const int error = ErrorOr(EIO);
        ::close(fd);
        return error;
    }
    currentSize_ = 0;
    startFailed_ = false;
    return 0;
}

// Makes room for one more file of the full file size, removing the oldest files of this log.
void SizeCappedLogFiles::RemoveOldestBeyondLimit() {
    if (totalLimit_ == 0) {
        return;
    }
    std::vector<ExistingFile> files;
    std::uint64_t total = 0;
    const int listFd = ::openat(folderFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (folder == nullptr) {
        if (listFd >= 0) {
            ::close(listFd);
        }
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        struct stat info {};
        if (!IsFileOfThisLog(entry->d_name) ||
            ::fstatat(folderFd_, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode)) {
            continue;
        }
        const auto size = static_cast<std::uint64_t>(info.st_size);
        files.push_back({entry->d_name, info.st_mtim, size});
        total += size;
    }
    ::closedir(folder);
    std::sort(files.begin(), files.end(), OlderThan);
    const std::uint64_t room = EffectiveFileLimit();
    for (const auto& oldest : files) {
        if (total + room <= totalLimit_) {
            break;
        }
        if (::unlinkat(folderFd_, oldest.name.c_str(), 0) == 0) {
            total -= oldest.size;
        }
    }
}

}  // namespace Vorn::Platform
