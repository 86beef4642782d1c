#pragma once

namespace Vorn::Registry {

// Makes every file SQLite opens in this process open without waiting, and refuses a FIFO: a hive
// lies in its owner's folder, where the owner can put a FIFO in the place of the hive, its log or
// its journal between the registry's look at them and SQLite's own open, and an open of a FIFO
// for reading waits for a writer for ever. Once per process; later calls do nothing.
void GuardSqliteOpens();

}  // namespace Vorn::Registry
