/*
 * Reads a firmware file in sequence through one stream opened at construction.
 */
#include "libs/dfu/dfu_firmware.h"

#include <system_error>

namespace libs {
namespace dfu {

DFUFirmware::DFUFirmware(std::filesystem::path path)
    : path_(std::move(path)), stream_(path_, std::ios::in | std::ios::binary) {}

// Asks the file system on each call; 0 covers both an empty file and an error.
std::uint64_t DFUFirmware::Size() const {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path_, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

std::size_t DFUFirmware::Read(std::uint8_t* buffer, std::size_t count) {
    if (!stream_.is_open() || count == 0) {
        return 0;
    }
    stream_.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(count));
    // Short at the file's end, then 0.
    return static_cast<std::size_t>(stream_.gcount());
}

}  // namespace dfu
}  // namespace libs
