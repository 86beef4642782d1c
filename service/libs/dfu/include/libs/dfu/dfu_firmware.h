#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace libs {
namespace dfu {

// One file of an unpacked firmware package, opened for binary reading when it is made.
class DFUFirmware {
public:
    explicit DFUFirmware(std::filesystem::path path);

    const std::filesystem::path& Path() const { return path_; }
    bool IsOpen() const { return stream_.is_open(); }
    // The file's size on disk; 0 when it cannot be read.
    std::uint64_t Size() const;
    // Reads up to count bytes from where the last read ended; returns how many it read.
    std::size_t Read(std::uint8_t* buffer, std::size_t count);

private:
    std::filesystem::path path_;
    std::ifstream stream_;
};

}  // namespace dfu
}  // namespace libs
