#pragma once

#include "vorn/test_support/temp_folder.h"

// A temporary folder that tests fill with fixture files (a fake sysfs tree, /proc files).
using TempTree = Vorn::Testing::TempFolder;
