#pragma once

#include "vorn/registry/hive_location.h"

namespace Vorn::Registry {

// Makes sure the hive's folder exists (created for the hive's owner), then creates the hive file
// when it is missing, with the owner and permissions the hive needs: a whole empty hive where the
// file system allows it, else an empty file that the first writer makes a hive.
void CreateHiveFile(const HiveFile& file);
// Whether the hive file exists. The hive file, or a log or journal beside it, that an account
// the hive does not trust made is set aside (renamed and logged), and the hive goes on as if it
// were not there. Throws AccessDenied when such a file cannot be set aside, when the folder could
// have been written by an untrusted account, or when a trusted account's file is not a plain file
// that only its owner may write.
bool CheckHiveFileTrusted(const HiveFile& file);

}  // namespace Vorn::Registry
