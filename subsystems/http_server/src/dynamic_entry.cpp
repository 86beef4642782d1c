// The entry points through which the dynamic subsystem loader takes HttpServerSystem out of
// HttpServerSystem_vsystem.so.
#include "vorn/application/dynamic_subsystem_exports.h"
#include "vorn/http_server/http_server_system.h"

VORN_DEFINE_DYNAMIC_SUBSYSTEM_EXPORTS(Vorn::HttpServerSystem);
