#pragma once

#include <cstddef>
#include <string>

namespace Vorn {
namespace Processes {

enum class PlainFileRead { Read, Missing, Unusable };

// Whether a link in the last component of the path is followed. Refuse it for a file in a place
// of this program's own, where a link can only have been planted; follow it where the rights the
// file is read with already decide what may be read (a user's file read with the user's rights).
enum class FinalLink { Refuse, Follow };

// Reads the whole file at `path` into `text` without ever waiting for a writer: it is opened
// non-blocking, so a FIFO or a device never holds the caller, and only a regular file is read.
// Missing when there is no file; Unusable when it is not a regular file, is a link that `link`
// refuses, is longer than `limit` bytes (also when it grows past that while it is read) or cannot
// be read; `text` is empty then. No more than `limit` + 1 bytes are ever read.
PlainFileRead ReadPlainFile(const std::string& path, std::size_t limit, std::string& text,
                            FinalLink link = FinalLink::Refuse);

}  // namespace Processes
}  // namespace Vorn
