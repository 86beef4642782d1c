#pragma once

#include <sys/stat.h>

#include "vorn/registry/hive_location.h"

namespace Vorn::Registry {

// Makes the hive's folder when it is missing (for the hive's owner), with the folders above it.
void MakeHiveFolder(const HiveFile& file);
// Makes sure the hive's folder exists, then creates the hive file when it is missing, with the
// owner and permissions the hive needs: a whole empty hive where the file system allows it, else
// an empty file that the first writer makes a hive.
void CreateHiveFile(const HiveFile& file);
// Whether the file lstat described is one the hive can believe: a plain file of an account the
// hive trusts that only its owner may write.
bool TrustedAsHiveFile(const HiveFile& file, const struct stat& info);
// Whether the hive file exists. The hive, its log, the log's index and its journal must be
// believable (TrustedAsHiveFile), in a folder of a trusted account that nobody else may write.
// Anything else throws AccessDenied, naming the file or folder: another account's file there was
// given to it on purpose, and the hive is not replaced.
bool CheckHiveFileTrusted(const HiveFile& file);

}  // namespace Vorn::Registry
