#pragma once

#include <string>

namespace Vorn {

// Replaces each %NAME% with the process environment's value of NAME, found without regard to
// letter case; references to undefined variables, and a lone %, stay as written.
std::string ExpandEnvironmentReferences(const std::string& text);

}  // namespace Vorn
