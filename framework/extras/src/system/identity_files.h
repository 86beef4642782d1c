#pragma once

#include <cstdint>
#include <string>

namespace Vorn {
namespace Linux {

// The machine identifier in a machine-id(5) file: its first line when that is 32 hexadecimal
// digits, lower-cased; empty otherwise.
std::string ReadMachineId(const std::string& path);
// The birth time of the file in whole seconds since 1970, else its modification time; 0 when it
// cannot be read.
int64_t FileCreationSeconds(const std::string& path);
// ID and VERSION_ID of os-release text joined by "-", or the one that is there.
std::string ProductIdOf(const std::string& osReleaseText);
// PRETTY_NAME of os-release text.
std::string BrandNameOf(const std::string& osReleaseText);
// The text of the first os-release file that can be read; empty when none can.
std::string ReadOsRelease();

}  // namespace Linux
}  // namespace Vorn
