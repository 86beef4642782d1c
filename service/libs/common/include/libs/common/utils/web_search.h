#pragma once

#include <string>

namespace libs::common::utils {

// The host of the web search page (its results lie at "/s" with the query in `wd`), also what
// the application name "浏览器" opens.
constexpr const char* kDefaultWebSearchHost = "www.baidu.com";

// The configured search host; kDefaultWebSearchHost until one is set.
std::string WebSearchHost();
// Sets the search host: a host name or address, optionally with ":port". False, and the host
// left as it was, for anything else (a path, a scheme, user information, spaces).
bool SetWebSearchHost(const std::string& host);

// The search page for the keyword: "https://" host "/s?wd=" and the keyword percent-encoded
// (UTF-8 bytes; letters, digits and "-._~" stay as they are).
std::string WebSearchUrl(const std::string& keyword);

// Opens the search page for the keyword with the user's browser. False when it cannot be opened.
bool WebSearch(const std::string& keyword);

}  // namespace libs::common::utils
