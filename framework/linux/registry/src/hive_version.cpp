#include "vorn/registry/hive_version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "hive_owner_rights.h"
#include "open_hive_files.h"
#include "vorn/registry/registry_error.h"

namespace Vorn::Registry {
namespace {

// Where SQLite keeps its file change counter in the database header (four bytes, big-endian).
constexpr off_t kChangeCounterOffset = 24;
constexpr std::size_t kChangeCounterSize = 4;
// The part of the write-ahead log's shared index header that names the last commit: the last
// valid frame, the page count, that frame's checksum and the log's salts. The index is rebuilt
// from the log by whoever opens the hive first, with the same values; the header's transaction
// counter and checksum start again then, so they are left out.
constexpr off_t kLogIndexStateOffset = 16;
constexpr std::size_t kLogIndexStateSize = 24;

// A few bytes of a file with its identity; a file shorter than asked gives what it has.
struct FileBytes {
    enum class State { Absent, Read, Unreadable };
    State state = State::Unreadable;
    struct stat status {};
    std::string bytes;
};

FileBytes ReadFileBytes(const std::string& hivePath, const std::string& path, off_t offset,
                        std::size_t size) {
    FileBytes result;
    ssize_t read = -1;
    const int error = OpenHiveFiles::Look(hivePath, path, [&](int descriptor) {
        result.bytes.resize(size);
        read = fstat(descriptor, &result.status) == 0
                   ? pread(descriptor, &result.bytes[0], size, offset)
                   : -1;
    });
    if (error != 0) {
        result.state = error == ENOENT ? FileBytes::State::Absent : FileBytes::State::Unreadable;
        return result;
    }
    if (read >= 0) {
        result.state = FileBytes::State::Read;
        result.bytes.resize(static_cast<std::size_t>(read));
    }
    return result;
}

std::string FileIdentity(const struct stat& status) {
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

std::string Hex(const std::string& bytes) {
    std::string text;
    char digits[3];
    for (unsigned char byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
    }
    return text;
}

// What the write-ahead log adds to the version: a commit to a hive in that mode leaves the
// database file alone and shows only in the log's index. Nothing but a mark when there is no log;
// empty when there is a log whose index cannot be read, so that the caller reads the hive.
std::string LogPart(const std::string& hivePath) {
    const FileBytes index =
        ReadFileBytes(hivePath, hivePath + "-shm", kLogIndexStateOffset, kLogIndexStateSize);
    if (index.state == FileBytes::State::Read) {
        return "|" + FileIdentity(index.status) + ":" + Hex(index.bytes);
    }
    struct stat log {};
    const bool noLog =
        index.state == FileBytes::State::Absent &&
        (lstat((hivePath + "-wal").c_str(), &log) != 0 ? errno == ENOENT : log.st_size == 0);
    return noLog ? "|" : "";
}

}  // namespace

std::string HiveVersion(const HiveFile& file) {
    std::optional<HiveOwnerRights> rights;
    try {
        rights.emplace(file.actAs);
    } catch (const RegistryError&) {
        return "";  // unknown: the caller reads the hive, which tells why it cannot
    }
    const FileBytes hive =
        ReadFileBytes(file.path, file.path, kChangeCounterOffset, kChangeCounterSize);
    if (hive.state != FileBytes::State::Read) {
        return hive.state == FileBytes::State::Absent ? "absent" : "";
    }
    // A file too short for a header (a hive being made) reads as a zero counter; its size tells.
    std::uint32_t changes = 0;
    for (unsigned char byte : hive.bytes) {
        changes = (changes << 8) | byte;
    }
    const std::string log = LogPart(file.path);
    return log.empty() ? ""
                       : FileIdentity(hive.status) + ":" + std::to_string(hive.status.st_size) +
                             ":" + std::to_string(changes) + log;
}

std::vector<std::string> HiveWriteFiles(const HiveFile& file) {
    return {file.path, file.path + "-journal", file.path + "-wal"};
}

}  // namespace Vorn::Registry
