#pragma once

#include "vorn/registry/hive_location.h"

namespace Vorn::Registry {

// Makes sure the hive's folder exists (created for the hive's owner), then creates the hive file
// when it is missing, with the owner and permissions the hive needs: a whole empty hive where the
// file system allows it, else an empty file that the first writer makes a hive.
void CreateHiveFile(const HiveFile& file);
// Whether the hive file exists; throws AccessDenied when the file, the log or journal beside it,
// or its folder could have been written by an account the hive does not trust, or when one of
// the files is not a plain file.
bool CheckHiveFileTrusted(const HiveFile& file);

}  // namespace Vorn::Registry
