#pragma once

#include <string>

namespace Vorn {

class Configuration;

// Expands the "${name}" references of text against config, text being at nesting level `level`
// (1 for a value read by a getter). A referenced value is expanded one level deeper; entering a
// level above ten throws CircularReferenceException. Unknown names stay as "${name}".
// Takes text by value so that text without references is handed back without a copy.
std::string ExpandReferences(const Configuration& config, std::string text, int level);

}  // namespace Vorn
