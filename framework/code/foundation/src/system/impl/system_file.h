#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Vorn {
namespace Linux {

// Reads a whole file, at most maxBytes of it. Kernel files (sysfs, procfs) report sizes that say
// nothing, so the file is read until its end. Empty when the file cannot be opened or read.
std::optional<std::string> ReadSystemFile(const std::string& path, std::size_t maxBytes = 1 << 20);
// The same for the file `name` in the open folder `folder` (a /proc/<pid> folder held open, whose
// files stay that process's).
std::optional<std::string> ReadSystemFileAt(int folder, const std::string& name,
                                            std::size_t maxBytes = 1 << 20);

// The first line of a file without its line end; empty when the file cannot be read. Used for the
// one-value files of sysfs.
std::optional<std::string> ReadFirstLine(const std::string& path);

// The text without the blanks, tabs and line ends around it.
std::string TrimBlanks(const std::string& text);

bool PathExists(const std::string& path);

// Names of the entries of a folder, in no particular order; empty when it cannot be listed.
std::vector<std::string> ListFolder(const std::string& path);

}  // namespace Linux
}  // namespace Vorn
