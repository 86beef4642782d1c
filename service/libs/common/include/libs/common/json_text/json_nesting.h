#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace libs {
namespace common {
namespace json_text {

// How deep a JSON text that comes from outside (a peer, a server, a file) may nest. Real
// messages and files nest a handful of levels; copying, comparing and writing a value recurse
// once per level, so a deeper one could exhaust the stack of the thread that handles it.
constexpr std::size_t kDeepestNesting = 512;

// True when the JSON text opens more than `limit` arrays or objects inside one another. The text
// is only scanned, never parsed, and the scan keeps no stack: a hostile document of any depth is
// measured before anything that recurses over it (copies, writers) can see it. Brackets inside
// strings, escaped quotes included, do not count. Text that is not JSON gives an answer that only
// matters to the parser that refuses it afterwards.
bool NestsDeeperThan(std::string_view text, std::size_t limit);

// The value of a JSON text from outside, its depth measured before it is parsed: a discarded
// value when the text nests deeper than kDeepestNesting or is not JSON, and `problem` then says
// which (it is left alone otherwise).
nlohmann::json ParseOutsideJson(std::string_view text, std::string& problem);

}  // namespace json_text
}  // namespace common
}  // namespace libs
