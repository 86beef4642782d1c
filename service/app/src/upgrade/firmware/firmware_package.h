#pragma once

#include <cstdint>
#include <filesystem>

namespace app {
namespace upgrade {
namespace firmware {

// No firmware package unpacks to more than this.
constexpr std::uint64_t kMostUnpackedBytes = 64ull * 1024 * 1024;

// Unpacks a downloaded firmware package into the folder that holds it: folder entries become
// folders, file entries files (each written beside itself, then renamed into place). The whole
// archive is refused, before anything is written, when it does not open, holds no entry, or holds
// an entry that would land outside the folder ("..", an absolute name, a drive letter, "\"), a
// symbolic link, or more than kMostUnpackedBytes. A file that cannot be written is skipped, as
// the DFU upgrader then reports the missing file. False when the archive was refused.
bool UnpackFirmwarePackage(const std::filesystem::path& package);

}  // namespace firmware
}  // namespace upgrade
}  // namespace app
