#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vorn/registry/value.h"

namespace Vorn::Registry {

// Type names as the command line writes them: sz, expand_sz, dword, dword_be, qword, binary,
// multi_sz, link.
std::optional<std::uint32_t> TypeFromName(const std::string& name);
std::string TypeName(std::uint32_t type);
// Builds a value from its command-line form; throws std::invalid_argument with a clear text.
Value ParseValue(std::uint32_t type, const std::vector<std::string>& data);
// The value's data as the tool prints it: text, decimal numbers, one line per multi-string item,
// lower-case hexadecimal for everything else.
std::string FormatValue(const Value& value);

}  // namespace Vorn::Registry
