#include "size_capped_log_files.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <system_error>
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
    fs::path path;
    fs::file_time_type modified;
    std::uint64_t size;
};

}  // namespace

SizeCappedLogFiles::SizeCappedLogFiles(std::string name, fs::path folder, std::uint64_t totalLimit,
                                       std::uint64_t fileLimit)
    : name_(std::move(name)),
      folder_(std::move(folder)),
      totalLimit_(totalLimit),
      fileLimit_(fileLimit) {}

SizeCappedLogFiles::~SizeCappedLogFiles() {
    Close();
}

int SizeCappedLogFiles::Open() {
    return StartNewFile();
}

void SizeCappedLogFiles::Close() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

void SizeCappedLogFiles::Write(const std::string& record) {
    if (file_ == nullptr) {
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

bool SizeCappedLogFiles::IsFileOfThisLog(const fs::path& file) const {
    const std::string fileName = file.filename().string();
    const std::string prefix = name_ + "_";
    return fileName.size() > prefix.size() && fileName.compare(0, prefix.size(), prefix) == 0 &&
           IsFileNameTail(fileName.substr(prefix.size()));
}

int SizeCappedLogFiles::StartNewFile() {
    Close();
    RemoveOldestBeyondLimit();
    currentPath_ = folder_ / NextFileName();
    file_ = std::fopen(currentPath_.c_str(), "ae");
    if (file_ == nullptr) {
        return errno != 0 ? errno : EIO;
    }
    currentSize_ = 0;
    return 0;
}

// Makes room for one more file of the full file size, removing the oldest files of this log.
void SizeCappedLogFiles::RemoveOldestBeyondLimit() {
    if (totalLimit_ == 0) {
        return;
    }
    std::vector<ExistingFile> files;
    std::uint64_t total = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        if (!IsFileOfThisLog(it->path())) {
            continue;
        }
        std::error_code statError;
        const auto size = it->file_size(statError);
        const auto modified = it->last_write_time(statError);
        if (statError) {
            continue;
        }
        files.push_back({it->path(), modified, size});
        total += size;
    }
    std::sort(files.begin(), files.end(), [](const ExistingFile& a, const ExistingFile& b) {
        return a.modified != b.modified ? a.modified < b.modified : a.path < b.path;
    });
    const std::uint64_t room = EffectiveFileLimit();
    for (const auto& oldest : files) {
        if (total + room <= totalLimit_) {
            break;
        }
        std::error_code removeError;
        if (fs::remove(oldest.path, removeError)) {
            total -= oldest.size;
        }
    }
}

}  // namespace Vorn::Platform
