#pragma once

#include <sqlite3.h>

#include <string>

namespace Vorn::Registry {

// The files SQLite keeps beside a hive, named "<hive><suffix>": the write-ahead log and its
// shared index, and the rollback journal of a hive that has not been moved to the log yet.
inline constexpr const char* kHiveLogSuffixes[] = {"-wal", "-shm", "-journal"};

// Sets up a new connection's journal. A writer moves the hive to a write-ahead log with normal
// sync: a commit is one append to the log and no sync, so that a process that dies, even by kill
// -9, loses nothing it committed, and a crash of the machine may lose the last commits but never
// damages the hive; a reader after a crash never has a journal to roll back first. The log and
// its index stay beside the hive when the last connection closes, for readers of other accounts,
// who could not make them again.
void PrepareJournal(sqlite3* db, bool writable);

}  // namespace Vorn::Registry
