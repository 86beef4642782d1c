#pragma once

#include <string>

namespace Vorn {

class Configuration;

// Expands the "${name}" references of text against config, text being at nesting level `level`
// (1 for a value read by a getter). A referenced value is expanded one level deeper; entering a
// level above ten throws CircularReferenceException. Unknown names stay as "${name}".
std::string ExpandReferences(const Configuration& config, const std::string& text, int level);

}  // namespace Vorn
