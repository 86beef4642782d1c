#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace libs::common::utils {

// The whole text of a file of at most `limit` bytes; nothing when the file cannot be read or is
// larger, so that no more than `limit` bytes of it are ever read.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit);

}  // namespace libs::common::utils
