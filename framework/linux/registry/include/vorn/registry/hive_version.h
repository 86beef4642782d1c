#pragma once

#include <string>

#include "vorn/registry/hive_location.h"

namespace Vorn::Registry {

// A short text that changes whenever the hive's file is written, replaced, made or removed: the
// file's identity and size with the change counter that SQLite raises on every commit of a
// rollback-journal database. Lets a reader that polls skip a hive nobody has written since its
// last read. Empty when the file cannot be looked at; the caller then has to read the hive.
std::string HiveVersion(const HiveFile& file);

}  // namespace Vorn::Registry
