#pragma once

#include <cstddef>
#include <string>

namespace libs {
namespace button {

enum class PlainFileRead { Read, Missing, Unusable };

// Reads the bytes of the file at `path` into `text`, opened without following a link. Missing
// when there is no file; Unusable when it is a link, not a plain file, longer than `limit` bytes
// (also when it grows past that while it is read) or cannot be read.
PlainFileRead ReadPlainFile(const std::string& path, std::size_t limit, std::string& text);

}  // namespace button
}  // namespace libs
