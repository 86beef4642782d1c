#pragma once

#include <memory>

#include "controller/ws_endpoint.h"

// The endpoint of plain "ws" connections, built into the program.
std::unique_ptr<WsEndpoint> MakePlainWsEndpoint();
