// The entry points of SystemNotifySystem_vsystem.so, found by the framework's subsystem loader.
#include "vorn/application/dynamic_subsystem_exports.h"
#include "vorn/system_notify/system_notify_system.h"

VORN_DEFINE_DYNAMIC_SUBSYSTEM_EXPORTS(Vorn::SystemNotifySystem);
