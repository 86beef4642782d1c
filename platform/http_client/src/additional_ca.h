#pragma once

#include <curl/curl.h>

namespace Quenby::Internal {

// The SSL context hook that adds the additional CA's certificates to the connection's trust store.
CURLcode AddAdditionalCa(CURL* handle, void* sslContext, void* unused);

}  // namespace Quenby::Internal
