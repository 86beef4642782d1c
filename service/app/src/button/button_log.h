#pragma once

#include "vorn/application/log_hook.h"

// One log record of the button functions, with its severity (0 trace, 1 information, 2 warning,
// 3 error): BUTTON_LOG(2) << "no function";
#define BUTTON_LOG(level) VORN_HOOK_LOG(__func__, level)
