#pragma once

#include <string>
#include <vector>

#include "vorn/registry/hive_location.h"

namespace Vorn::Registry {

// A short text that changes whenever the hive is written, replaced, made or removed: the file's
// identity and size with the change counter that SQLite raises on every commit of a
// rollback-journal database, and the state of the write-ahead log's index, which every commit to
// the log rewrites. Lets a reader that polls skip a hive nobody has written since its last read.
// Empty when the files cannot be looked at; the caller then has to read the hive.
std::string HiveVersion(const HiveFile& file);

// The files a commit to the hive writes: the hive's own file first, then the journal or
// write-ahead log beside it. A reader that waits for one of them to be written knows when to look
// at HiveVersion again, instead of looking now and then. The shared-memory index of a write-ahead
// log is left out: readers write it too, and would wake each other.
std::vector<std::string> HiveWriteFiles(const HiveFile& file);

}  // namespace Vorn::Registry
