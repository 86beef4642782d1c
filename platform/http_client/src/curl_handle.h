#pragma once

#include "curl_library.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Quenby::Internal {

struct EasyDeleter {
    void operator()(CURL* handle) const { Curl()->easy_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { Curl()->slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// A new easy handle with what every transfer of the library shares: HTTP and HTTPS only,
// certificate chain and host name verified (with the additional CA of SetAdditionalCaFile), no
// signals, the connect time-out. Null when libcurl is missing or cannot make one.
EasyHandle MakeEasyHandle(long connectTimeoutMs);

// The address with the parameters appended to its query, each key and value percent-encoded.
std::string UrlWithQuery(CURL* handle, const std::string& url,
                         const std::vector<std::pair<std::string, std::string>>& params);

// "Name: value" lines for the headers; false when a name or value holds a line break or a name is
// empty or holds a colon, which would change the request's other lines.
bool MakeHeaderList(const std::vector<std::pair<std::string, std::string>>& headers,
                    HeaderList& list);

// The address without its query, for log lines: query values may be keys.
std::string UrlForLog(const std::string& url);

// Whether the address starts with "http://" or "https://" (letter case ignored).
bool IsHttpUrl(const std::string& url);
bool IsHttpsUrl(const std::string& url);

}  // namespace Quenby::Internal
