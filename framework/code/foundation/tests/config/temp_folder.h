/*
 * Brings the shared file helpers into the global namespace and adds an inode lookup.
 */
#pragma once

#include <sys/stat.h>

#include <string>

#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"

using Vorn::Testing::ReadText;
using Vorn::Testing::TempFolder;
using Vorn::Testing::WriteText;

/* Gives 0 when stat fails, as for a missing path; symbolic links are followed. */
inline ino_t InodeOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}
