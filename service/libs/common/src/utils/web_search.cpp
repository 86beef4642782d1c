/*
 * Opens a search for a keyword through ShellExecuteOpen, at an address built from a configurable
 * host. The host is shared state behind a mutex: a new one is stored only after it passes the
 * check, and readers get a copy, so a change shows in addresses built after it. The keyword is
 * encoded byte by byte, so characters such as & or # cannot break out of the query value.
 */
#include "libs/common/utils/web_search.h"

#include <cctype>
#include <mutex>

#include "libs/common/utils/shell_execute.h"

namespace libs::common::utils {

namespace {

std::mutex hostMutex;
std::string configuredHost = kDefaultWebSearchHost;

bool IsHostCharacter(unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-';
}

bool IsValidHost(const std::string& host) {
    const std::size_t colon = host.find(':');
    const std::string name = host.substr(0, colon);
    if (name.empty() || name.front() == '.' || name.front() == '-') {
        return false;
    }
    for (const unsigned char c : name) {
        if (!IsHostCharacter(c)) {
            return false;
        }
    }
    if (colon == std::string::npos) {
        return true;
    }
    const std::string port = host.substr(colon + 1);
    // Five digits at most keep std::stoi below from overflowing; "host:" with nothing after the
    // colon is refused here, before stoi could throw on it.
    if (port.empty() || port.size() > 5) {
        return false;
    }
    for (const unsigned char c : port) {
        if (!std::isdigit(c)) {
            return false;
        }
    }
    return std::stoi(port) > 0 && std::stoi(port) < 65536;
}

std::string PercentEncode(const std::string& text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            // High four bits first, then the low four: a space, 0x20, becomes %20.
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0x0F];
        }
    }
    return encoded;
}

}  // namespace

std::string WebSearchHost() {
    std::lock_guard<std::mutex> lock(hostMutex);
    return configuredHost;
}

bool SetWebSearchHost(const std::string& host) {
    if (!IsValidHost(host)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(hostMutex);
    configuredHost = host;
    return true;
}

std::string WebSearchUrl(const std::string& keyword) {
    return "https://" + WebSearchHost() + "/s?wd=" + PercentEncode(keyword);
}

bool WebSearch(const std::string& keyword) {
    return ShellExecuteOpen(WebSearchUrl(keyword));
}

}  // namespace libs::common::utils
