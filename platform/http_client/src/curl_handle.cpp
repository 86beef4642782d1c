/*
 * Builds the pieces a transfer needs: a configured easy handle, the address with its query, and
 * the header list. libcurl is reached through the function table that Curl() returns, so
 * MakeEasyHandle checks that table for null, and the helpers that use it afterwards rely on that
 * check having passed. The remaining functions examine or shorten addresses as plain text.
 */
#include "curl_handle.h"

#include <sys/socket.h>

#include <algorithm>
#include <cctype>

#include "trust_store.h"

namespace Quenby::Internal {
namespace {

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size())
        return false;
    // The length check above keeps this from reading past the end of the text. The casts matter
    // because tolower is undefined for negative char values.
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

// libcurl opens its connections without close-on-exec unless asked to.
curl_socket_t OpenCloseOnExecSocket(void*, curlsocktype, curl_sockaddr* address) {
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

std::string Escape(CURL* handle, const std::string& text) {
    char* escaped = Curl()->easy_escape(handle, text.data(), static_cast<int>(text.size()));
    if (escaped == nullptr)
        return {};
    // Copied because the escaped text belongs to libcurl and has to be released with its own free
    // function.
    std::string result(escaped);
    Curl()->free(escaped);
    return result;
}

bool HasLineBreak(const std::string& text) {
    // A zero byte counts too, since the header line is passed on as a C string and would end
    // there.
    return text.find_first_of("\r\n") != std::string::npos || text.find('\0') != std::string::npos;
}

}  // namespace

EasyHandle MakeEasyHandle(long connectTimeoutMs) {
    const CurlLibrary* library = Curl();
    if (library == nullptr)
        return EasyHandle();
    EasyHandle handle(library->easy_init());
    if (!handle)
        return handle;
    CURL* curl = handle.get();
    Curl()->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl()->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 is the value that makes libcurl compare the certificate's name with the host.
    Curl()->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    Curl()->easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &UseTrustStore);
    // The trust store comes whole from UseTrustStore; loading the bundle again per connection would
    // only cost time.
    Curl()->easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    Curl()->easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    // Keeps libcurl from using signals for its time-outs, which would be unsafe in a process with
    // several threads.
    Curl()->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    Curl()->easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &OpenCloseOnExecSocket);
    Curl()->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    return handle;
}

std::string UrlWithQuery(CURL* handle, const std::string& url,
                         const std::vector<std::pair<std::string, std::string>>& params) {
    if (params.empty())
        return url;
    const auto fragmentAt = std::min(url.find('#'), url.size());
    std::string result = url.substr(0, fragmentAt);
    if (result.find('?') == std::string::npos)
        result += '?';
    else if (result.back() != '?' && result.back() != '&')
        result += '&';
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i > 0)
            result += '&';
        result += Escape(handle, params[i].first) + "=" + Escape(handle, params[i].second);
    }
    return result + url.substr(fragmentAt);
}

bool MakeHeaderList(const std::vector<std::pair<std::string, std::string>>& headers,
                    HeaderList& list) {
    // Emptied first, so that a false return leaves the caller no headers.
    list.reset();
    curl_slist* lines = nullptr;
    for (const auto& [name, value] : headers) {
        if (name.empty() || name.find(':') != std::string::npos || HasLineBreak(name) ||
            HasLineBreak(value)) {
            Curl()->slist_free_all(lines);
            return false;
        }
        // On failure the append returns null and leaves the old list alone, so the result is held
        // apart until it is known to be good; assigning it straight to lines would leak the
        // earlier entries.
        curl_slist* longer = Curl()->slist_append(lines, (name + ": " + value).c_str());
        if (longer == nullptr) {
            Curl()->slist_free_all(lines);
            return false;
        }
        lines = longer;
    }
    // Without headers this stores null and still succeeds.
    list.reset(lines);
    return true;
}

std::string UrlForLog(const std::string& url) {
    return url.substr(0, url.find_first_of("?#"));
}

bool IsHttpUrl(const std::string& url) {
    return StartsWithIgnoringCase(url, "http://");
}

bool IsHttpsUrl(const std::string& url) {
    return StartsWithIgnoringCase(url, "https://");
}

}  // namespace Quenby::Internal
