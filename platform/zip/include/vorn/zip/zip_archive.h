#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace Vorn {
namespace Zip {

// One entry of an archive as its central directory describes it.
struct ZipEntry {
    std::uint64_t index = 0;
    std::string name;        // as stored, "/" separating folders
    std::uint64_t size = 0;  // uncompressed size
    bool isFolder = false;   // the name ends in "/"
    bool isLink = false;     // a Unix symbolic link (its content is the link's target)
};

// An archive opened for reading. Not shared between threads.
class ZipArchive {
public:
    ZipArchive();
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Opens the file (UTF-8 path) read-only, without the consistency check; false when it is no
    // archive or cannot be read. Closes an archive opened before.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const;

    // Every entry, in the archive's order; empty when none is open.
    std::vector<ZipEntry> Entries() const;

    // Writes the entry's uncompressed content to out. False when it cannot be read, when its
    // content is longer than the size the archive states, or when out fails.
    bool ReadTo(const ZipEntry& entry, std::ostream& out) const;

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

}  // namespace Zip
}  // namespace Vorn
