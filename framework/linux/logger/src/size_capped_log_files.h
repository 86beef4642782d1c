#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace Vorn::Platform {

// The files of one log in one folder. Each file stays within the file size limit; whenever a file
// is started, the oldest files of the same log name are removed first until the folder's files of
// that name, plus the room the new file may take, fit the total size limit. A limit of 0 bytes
// means "no limit". Not thread-safe: the caller serialises.
//
// The log tells what the program's user said and ran, so it is private to the program's account:
// the folder (made when missing, its parent must exist) is set to 0700 when it is the account's
// own, also when an older run left it open to others, and every file is made 0600. The folder is
// held open from Open on and every file is reached through it, never through a link.
class SizeCappedLogFiles {
public:
    static constexpr mode_t kFolderMode = 0700;
    static constexpr mode_t kFileMode = 0600;

    SizeCappedLogFiles(std::string name, std::filesystem::path folder, std::uint64_t totalLimit,
                       std::uint64_t fileLimit);
    ~SizeCappedLogFiles();
    SizeCappedLogFiles(const SizeCappedLogFiles&) = delete;
    SizeCappedLogFiles& operator=(const SizeCappedLogFiles&) = delete;

    // Opens the folder and the first file; returns 0 or the errno of the failure.
    int Open();
    // Appends one record (a whole line); a record longer than a file may hold is cut to fit.
    void Write(const std::string& record);
    void Close();

    const std::filesystem::path& CurrentFile() const { return currentPath_; }

private:
    int OpenFolder();
    int StartNewFile();
    void RemoveOldestBeyondLimit();
    std::uint64_t EffectiveFileLimit() const;
    std::string NextFileName();
    bool IsFileOfThisLog(const std::string& fileName) const;

    std::string name_;
    std::filesystem::path folder_;
    std::uint64_t totalLimit_;
    std::uint64_t fileLimit_;
    int folderFd_ = -1;
    std::FILE* file_ = nullptr;
    bool startFailed_ = false;  // the last file start failed: the next record tries again
    std::filesystem::path currentPath_;
    std::uint64_t currentSize_ = 0;
    unsigned fileCounter_ = 0;
};

}  // namespace Vorn::Platform
