#pragma once

#include "vorn/registry/hive_location.h"

namespace Vorn::Registry {

// An earlier layout kept each account's hive straight in the shared folder VORN_REGISTRY_DIR/users
// (HiveFile::earlierPath), where any account could make files beside it. Moves a hive found there
// into its folder of its own, when the hive and its log are believable (TrustedAsHiveFile): the
// log, its index and the journal first, the hive last, so that whoever finds the hive at its new
// place finds its log there too. An index or journal of another account stays behind (it never
// belonged to the hive; the index is made again from the log). A hive or log that cannot be
// believed is left where it is, and so is everything when a move fails; either is logged once.
// True when the hive was moved.
bool MoveEarlierHive(const HiveFile& file);

}  // namespace Vorn::Registry
