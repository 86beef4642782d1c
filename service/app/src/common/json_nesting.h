#pragma once

#include <cstddef>
#include <string>

namespace app {
namespace common {

// True when the JSON text opens more than `limit` arrays or objects inside one another. The text
// is only scanned, never parsed, and the scan keeps no stack: a hostile document of any depth is
// measured before anything that recurses over it (copies, writers) can see it. Brackets inside
// strings, escaped quotes included, do not count. Text that is not JSON gives an answer that only
// matters to the parser that refuses it afterwards.
bool JsonNestsDeeperThan(const std::string& text, std::size_t limit);

}  // namespace common
}  // namespace app
