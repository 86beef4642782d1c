#pragma once

#include <string>

namespace Vorn {
namespace Desktop {
namespace Helper {

// Writes `bytes` as a new file at `path` (a full path), with the helper's rights, the user's: the
// folders of the path that are missing are made (0755), the bytes go to a temporary file of the
// same folder (created anew, never through a link, never a FIFO's reader) that is renamed to its
// name only where nothing is there yet, so that the file appears whole or not at all and nothing
// is replaced. Empty when written, else why not; no temporary file is left behind.
std::string WriteNewFile(const std::string& path, const std::string& bytes);

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
