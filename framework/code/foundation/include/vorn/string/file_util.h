#pragma once

#include <cstdint>
#include <string>

namespace Vorn {

// 100-ns units between 1601-01-01 (the start of a Windows file time) and 1970-01-01.
constexpr std::int64_t kFileTimeUnixEpoch = 116444736000000000LL;

// A Windows file time (100-ns units since 1601-01-01) as 100-ns units since 1970-01-01.
constexpr std::int64_t FileTimeToUnixTime(std::int64_t fileTime) {
    return fileTime - kFileTimeUnixEpoch;
}

// Makes sure that path (UTF-8) exists: true when it already names a file or a folder, or when it
// was created together with every missing parent folder; false for the empty path and for any
// failure (for example a parent that is a file). Never throws.
bool EnsureDirectory(const std::string& path);

// Like EnsureDirectory, for a folder whose content is for the program's account alone (its log,
// its crash reports): a folder it makes at path itself is 0700 from the start, whatever the umask;
// missing levels above get the usual rights. An existing folder keeps its rights.
bool EnsurePrivateDirectory(const std::string& path);

}  // namespace Vorn
