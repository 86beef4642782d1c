#pragma once

#include "vorn/application/log_hook.h"

// One log record of the pen-link code, with its severity (0 trace, 1 information, 2 warning,
// 3 error): PEN_LINK_LOG(1) << "text";
#define PEN_LINK_LOG(level) VORN_HOOK_LOG(__func__, level)
