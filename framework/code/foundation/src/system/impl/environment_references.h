#pragma once

#include <string>

namespace Vorn {

// Replaces each %NAME% with the value of the environment variable NAME (Environment::GetEnv);
// references to undefined variables, and a lone %, stay as written.
std::string ExpandEnvironmentReferences(const std::string& text);

}  // namespace Vorn
