#pragma once

#include "vorn/application/log_hook.h"

// A program-log record of the application's life cycle. Every such record names the application
// as its source file, whichever of the application's sources writes it:
//   VORN_APPLICATION_LOG("Vorn::Application::Init", Vorn::LogInfo) << "System Load Complete";
#define VORN_APPLICATION_LOG(function, level) \
    ::Vorn::HookLogRecord("application.cpp", __LINE__, function, level).Stream()
