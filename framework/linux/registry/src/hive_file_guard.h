#pragma once

#include "vorn/registry/hive_location.h"

namespace Vorn::Registry {

// Makes sure the hive's folder exists (created for the hive's owner), then creates the hive file
// when it is missing, with the owner and permissions the hive needs: a whole empty hive where the
// file system allows it, else an empty file that the first writer makes a hive.
void CreateHiveFile(const HiveFile& file);
// Whether the hive file exists. The hive, its log, the log's index and its journal must be
// plain files of accounts the hive trusts that only their owners may write, in a folder of a
// trusted account that nobody else may write, or that is sticky. In a sticky folder, where
// anyone can make files, a file of another account is set aside with the files that belong to
// it (SetAsideTogether) and the hive goes on as if they were not there. Anything else throws
// AccessDenied: another account's file in a folder that only trusted accounts can write (given
// to it on purpose; the hive is not replaced), a file that cannot be set aside, an unsafe folder.
bool CheckHiveFileTrusted(const HiveFile& file);

}  // namespace Vorn::Registry
