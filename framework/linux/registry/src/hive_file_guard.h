#pragma once

#include <sys/stat.h>

#include "vorn/registry/hive_location.h"

namespace Vorn::Registry {

// For a hive in the folder of every account's folder (HiveFile::sharedFolder) that this process
// reaches for another account: makes the shared folder for this process and, where it is this
// process's, the account's folder in it for the account, handed over by its descriptor (nobody
// else may write the shared folder, so nobody can swap the name meanwhile). Runs with this
// process's own rights; nothing to do for any other hive.
void MakeAccountFolder(const HiveFile& file);
// Makes sure the hive's folder exists, then creates the hive file when it is missing, with the
// permissions the hive needs, with the thread's file rights: a whole empty hive where the file
// system allows it, else an empty file that the first writer makes a hive.
void CreateHiveFile(const HiveFile& file);
// Whether the hive file exists. The hive, its log, the log's index and its journal must be
// plain files of an account the hive trusts that only their owner may write, in a folder of a
// trusted account that nobody else may write; so must the folder of every account's folder where
// there is one. Anything else throws AccessDenied, naming the file or folder: another account's
// file there was given to it on purpose, and the hive is not replaced.
bool CheckHiveFileTrusted(const HiveFile& file);

}  // namespace Vorn::Registry
