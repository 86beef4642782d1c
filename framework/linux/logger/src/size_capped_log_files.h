#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace Vorn::Platform {

// The files of one log in one folder. Each file stays within the file size limit; whenever a file
// is started, the oldest files of the same log name are removed first until the folder's files of
// that name, plus the room the new file may take, fit the total size limit. A limit of 0 bytes
// means "no limit". Not thread-safe: the caller serialises.
class SizeCappedLogFiles {
public:
    SizeCappedLogFiles(std::string name, std::filesystem::path folder, std::uint64_t totalLimit,
                       std::uint64_t fileLimit);
    ~SizeCappedLogFiles();
    SizeCappedLogFiles(const SizeCappedLogFiles&) = delete;
    SizeCappedLogFiles& operator=(const SizeCappedLogFiles&) = delete;

    // Opens the first file; returns 0 or the errno of the failure.
    int Open();
    // Appends one record (a whole line); a record longer than a file may hold is cut to fit.
    void Write(const std::string& record);
    void Close();

    const std::filesystem::path& CurrentFile() const { return currentPath_; }

private:
    int StartNewFile();
    void RemoveOldestBeyondLimit();
    std::uint64_t EffectiveFileLimit() const;
    std::string NextFileName();
    bool IsFileOfThisLog(const std::filesystem::path& file) const;

    std::string name_;
    std::filesystem::path folder_;
    std::uint64_t totalLimit_;
    std::uint64_t fileLimit_;
    std::FILE* file_ = nullptr;
    std::filesystem::path currentPath_;
    std::uint64_t currentSize_ = 0;
    unsigned fileCounter_ = 0;
};

}  // namespace Vorn::Platform
