#pragma once

namespace Vorn::Registry {

// The name of the registry's own SQLite file layer, which every connection to a hive names. It is
// SQLite's default layer, with one difference for what the registry's connections open (the hive,
// its log and journal, the log's index, the folder a sync or a removal opens): each opens without
// waiting, and a FIFO is refused. A hive lies in its owner's folder, where the owner can put a
// FIFO in the place of any of them between the registry's look at it and SQLite's own open, and
// an open of a FIFO for reading waits for a writer for ever.
//
// The layer is registered once, when the program is loaded, and never made the default: other
// users of SQLite in the process keep the default layer, and their opens behave as SQLite's own.
const char* RegistryVfsName();

}  // namespace Vorn::Registry
