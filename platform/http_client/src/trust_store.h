#pragma once

#include <curl/curl.h>

namespace Quenby::Internal {

// The SSL context hook that gives a connection the process's trust store: the system's CA
// certificates, read once rather than on every connection, and the additional CA's, if any.
// The easy handle must not load CA files of its own (CURLOPT_CAINFO and CURLOPT_CAPATH unset).
CURLcode UseTrustStore(CURL* handle, void* sslContext, void* unused);

}  // namespace Quenby::Internal
