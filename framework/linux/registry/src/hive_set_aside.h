#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace Vorn::Registry {

// Moves files of a hive out of the way, together, into a new folder beside the hive named
// "<hive file name>.untrusted-XXXXXX" (random, made by this process and private to it), where
// they keep their own names: a hive set aside with its log and journal can be opened there as it
// was. No other account can make that folder's name ahead of time or write into it. `paths` are
// files of the hive at `hivePath` (the hive itself, its log, the log's index, its journal); the
// first is the one `stranger` made, which comes first so that nothing moves when it cannot. Logs
// where they went. Either every file that still exists is moved, or none is and AccessDenied is
// thrown (another account's file in a sticky folder that is not ours, say).
void SetAsideTogether(const std::string& hivePath, const std::vector<std::string>& paths,
                      uid_t stranger);

}  // namespace Vorn::Registry
