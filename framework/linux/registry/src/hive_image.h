#pragma once

#include <string>

namespace Vorn::Registry {

// The bytes of a new, empty hive: the schema, made in memory, in a file that already names the
// write-ahead log as its journal. Written out whole, it is what a writer would otherwise build
// in place through several synced transactions. Empty when SQLite cannot make it.
std::string NewHiveImage();

}  // namespace Vorn::Registry
