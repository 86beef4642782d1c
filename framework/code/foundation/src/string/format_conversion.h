#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vorn/foundation/any.h"

namespace Vorn::FormatDetail {

// Formats the one conversion whose specification starts at pattern[patternPosition] (just after
// the "%" or the "%[n]") and appends its text to result. Moves patternPosition past what it read
// and valuePosition past the values it read; never reads a value at or after values.size().
void FormatOne(std::string& result, const std::string& pattern, std::size_t& patternPosition,
               const std::vector<Any>& values, std::size_t& valuePosition);

}  // namespace Vorn::FormatDetail
