#include "vorn/registry/hive_version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace Vorn::Registry {
namespace {

// Where SQLite keeps its file change counter in the database header (four bytes, big-endian).
constexpr off_t kChangeCounterOffset = 24;
constexpr std::size_t kChangeCounterSize = 4;

}  // namespace

std::string HiveVersion(const HiveFile& file) {
    const int descriptor = open(file.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        return errno == ENOENT ? "absent" : "";
    }
    struct stat status {};
    unsigned char counter[kChangeCounterSize] = {};
    const bool known = fstat(descriptor, &status) == 0;
    // A file too short for a header (a hive being made) reads as a zero counter; its size tells.
    const ssize_t read =
        known ? pread(descriptor, counter, sizeof counter, kChangeCounterOffset) : -1;
    close(descriptor);
    if (!known || read < 0) {
        return "";
    }
    std::uint32_t changes = 0;
    for (unsigned char byte : counter) {
        changes = (changes << 8) | byte;
    }
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) + ":" +
           std::to_string(status.st_size) + ":" + std::to_string(changes);
}

std::vector<std::string> HiveWriteFiles(const HiveFile& file) {
    return {file.path, file.path + "-journal", file.path + "-wal"};
}

}  // namespace Vorn::Registry
