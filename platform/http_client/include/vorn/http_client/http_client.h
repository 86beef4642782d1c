#pragma once

#include <cstddef>
#include <string>

#include "vorn/http_client/http_request_param.h"

// The HTTP client library: blocking GET and POST (this header) and background downloads
// (http_download.h), over HTTP and HTTPS only. HTTPS always verifies the server's certificate chain
// and host name; there is no way to turn that off. Redirects are not followed by the blocking
// calls: a 3xx answer is returned as it is.
namespace Quenby {

// A body larger than this fails the blocking call; the answers it serves are small.
constexpr std::size_t kMaxResponseBodyBytes = 1024 * 1024;

// Sends GET to the request's address with its query. True when an answer arrived (whatever its
// status); false when the request could not be made, was refused by the checks above, timed out
// or the body was too large. Blocks until then.
bool HttpGet(const CHttpRequestParam& request, CHttpResponseParam& response);

// As HttpGet, with `body` as the request body.
bool HttpPost(const CHttpRequestParam& request, const std::string& body,
              CHttpResponseParam& response);

// Trusts the certificates in the PEM file `path` in addition to the system's for every later
// HTTPS connection of the process (tests point it at their own CA). An empty path trusts only
// the system's again. False when the file holds no certificate or OpenSSL cannot be loaded; the
// previous setting stays then.
bool SetAdditionalCaFile(const std::string& path);

}  // namespace Quenby
