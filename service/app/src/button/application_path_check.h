#pragma once

#include <string>

namespace libs {
namespace button {

// Why an application path that a client sent cannot be kept; empty when it can. Kept are the
// empty path (no application chosen) and an absolute path without control characters to a plain
// file that is either executable or a document with a file extension (the desktop opens it with
// the user's program). Every symbolic link along the path, in the path itself or in a link's
// target, must lead to something of its own owner or of root.
std::string RefuseApplicationPath(const std::string& path);

}  // namespace button
}  // namespace libs
