#pragma once

#include <string>

namespace libs {
namespace button {

// Why an application path that a client sent cannot be kept; empty when it can. Kept are the
// empty path (no application chosen) and an absolute path without control characters to a plain
// file that is either executable or a document with a file extension (the desktop opens it with
// the user's program). A symbolic link is followed only to a file of its own owner or of root.
std::string RefuseApplicationPath(const std::string& path);

}  // namespace button
}  // namespace libs
