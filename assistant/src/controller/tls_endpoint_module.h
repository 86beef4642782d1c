#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "controller/tls_ws_endpoint.h"
#include "vorn/system/resident_library.h"

// The TLS endpoint module at one path, opened at the first endpoint asked for and kept loaded.
class TlsEndpointModule {
public:
    explicit TlsEndpointModule(std::string path);

    // A new "wss" endpoint; null when the module cannot be opened or has no entry point. The
    // reason is logged at the first failure only: the module is not tried again, and a link that
    // is made again and again would repeat it.
    std::unique_ptr<WsEndpoint> Make(const TlsEndpointSetup& setup);

    // The module in the program's folder, which every client of the process shares.
    static TlsEndpointModule& BesideProgram();

private:
    Vorn::ResidentLibrary library_;
    std::once_flag reported_;
};
