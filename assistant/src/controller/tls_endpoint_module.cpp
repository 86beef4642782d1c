/*
 * Makes "wss" endpoints by looking up the module's entry point in the library and calling it; a
 * failed lookup is logged once and gives null.
 */
#include "controller/tls_endpoint_module.h"

#include <utility>

#include "vorn/application/log_hook.h"

TlsEndpointModule::TlsEndpointModule(std::string path) : library_(std::move(path)) {}

std::unique_ptr<WsEndpoint> TlsEndpointModule::Make(const TlsEndpointSetup& setup) {
    std::string error;
    MakeTlsEndpointFunction make = nullptr;
    if (!library_.Find(kMakeTlsEndpointSymbol, make, error)) {
        std::call_once(reported_, [&error] {
            VORN_HOOK_LOG("TlsEndpointModule", Vorn::LogFailure) << "wss unavailable: " << error;
        });
        return nullptr;
    }
    // Takes over the raw pointer, so the caller's unique_ptr deletes the endpoint.
    return std::unique_ptr<WsEndpoint>(make(setup));
}

TlsEndpointModule& TlsEndpointModule::BesideProgram() {
    static TlsEndpointModule module(Vorn::ResidentLibrary::BesideProgram(kTlsEndpointModuleName));
    return module;
}
