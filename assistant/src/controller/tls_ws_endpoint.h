#pragma once

#include <string>

#include "controller/ws_endpoint.h"

// What the program and the TLS endpoint module agree on. The module is the only binary of the
// assistant that links OpenSSL: the program opens it at its first "wss" connection, so that a
// start that links over plain "ws" never loads libssl and libcrypto.

// How a "wss" endpoint checks the service's certificate.
struct TlsEndpointSetup {
    // The address the certificate must be made out to.
    std::string host;
    // A PEM file of further trust anchors beside the system's store; empty for none.
    std::string caFile;
};

// The module's file name, in the program's folder.
constexpr const char* kTlsEndpointModuleName = "vellix_tls_endpoint.so";

// The module's one entry point: a new endpoint, made with the module's operator new and deleted
// through the virtual destructor. The name carries the interface's version, so that a module of
// another version is refused as one without the entry point.
using MakeTlsEndpointFunction = WsEndpoint* (*)(const TlsEndpointSetup& setup);
constexpr const char* kMakeTlsEndpointSymbol = "VellixMakeTlsEndpointV1";
