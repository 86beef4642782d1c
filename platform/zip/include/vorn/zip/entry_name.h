#pragma once

#include <string>

namespace Vorn {
namespace Zip {

// Whether an entry name stays inside the folder it is unpacked into: not empty, not absolute (no
// leading "/" or "\", no drive letter), no ".." part, no NUL, and no "\" (which another system
// reads as a separator). "." parts and repeated separators are allowed.
bool IsNameInside(const std::string& name);

}  // namespace Zip
}  // namespace Vorn
