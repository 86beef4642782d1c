/*
 * Carries out one blocking HTTP exchange on a fresh libcurl handle. Both public calls go through
 * Perform, which sets the handle up, runs the transfer on the calling thread while CollectBody
 * gathers the answer, and fills the response only on success. Failures are logged with the address
 * cut by UrlForLog and reported as false.
 */
#include <string>

#include "curl_handle.h"
#include "vorn/application/log_hook.h"
#include "vorn/http_client/http_client.h"

namespace Quenby {
namespace {

struct BodyCollector {
    std::string body;
    bool tooLarge = false;
};

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
    auto* collector = static_cast<BodyCollector*>(user);
    const size_t bytes = size * count;
    // The limit itself is allowed: 1048576 bytes pass, and a chunk that would bring one more is
    // refused whole.
    if (collector->body.size() + bytes > kMaxResponseBodyBytes) {
        collector->tooLarge = true;
        return 0;  // ends the transfer with a write error
    }
    collector->body.append(data, bytes);
    return bytes;
}

void LogFailure(const char* method, const std::string& url, const std::string& reason) {
    VORN_HOOK_LOG("Quenby::HttpRequest", Vorn::LogFailure)
        << method << " " << Internal::UrlForLog(url) << " failed: " << reason;
}

bool Perform(const char* method, const CHttpRequestParam& request, const std::string* body,
             CHttpResponseParam& response) {
    // Cleared first, so that a failed call leaves status 0 and an empty body rather than an
    // earlier answer.
    response = CHttpResponseParam();
    Internal::EasyHandle handle = Internal::MakeEasyHandle(request.GetConnectTimeout());
    if (!handle) {
        LogFailure(method, request.GetUrl(), "no transfer handle");
        return false;
    }
    CURL* curl = handle.get();
    Internal::HeaderList headers;
    if (!Internal::MakeHeaderList(request.GetHeadParams(), headers)) {
        LogFailure(method, request.GetUrl(), "a header name or value is not one line");
        return false;
    }
    const std::string url = Internal::UrlWithQuery(curl, request.GetUrl(), request.GetUrlParams());
    // The collector and the error buffer are handed to libcurl as pointers and must live until
    // easy_perform returns.
    BodyCollector collector;
    char error[CURL_ERROR_SIZE] = {};
    Internal::Curl()->easy_setopt(curl, CURLOPT_URL, url.c_str());
    Internal::Curl()->easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.GetTransferTimeout());
    Internal::Curl()->easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    Internal::Curl()->easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CollectBody);
    Internal::Curl()->easy_setopt(curl, CURLOPT_WRITEDATA, &collector);
    Internal::Curl()->easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    if (body != nullptr) {
        // The explicit size lets a body with zero bytes go out whole. POSTFIELDS also turns the
        // request into a POST, and libcurl does not copy the data, so the caller's string must
        // stay unchanged during the transfer.
        Internal::Curl()->easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                                      static_cast<curl_off_t>(body->size()));
        Internal::Curl()->easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    }
    const CURLcode code = Internal::Curl()->easy_perform(curl);
    if (code != CURLE_OK) {
        // The size limit is tested first because libcurl itself would report just a write error;
        // its general text for the code serves when the buffer stayed empty.
        LogFailure(method, request.GetUrl(),
                   collector.tooLarge
                       ? "the answer is larger than the limit"
                       : (error[0] != '\0' ? error : Internal::Curl()->easy_strerror(code)));
        return false;
    }
    long status = 0;
    Internal::Curl()->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Any status counts as an answer, so a 404 also returns true.
    response.SetResponseCode(status);
    response.SetBody(std::move(collector.body));
    return true;
}

}  // namespace

bool HttpGet(const CHttpRequestParam& request, CHttpResponseParam& response) {
    return Perform("GET", request, nullptr, response);
}

bool HttpPost(const CHttpRequestParam& request, const std::string& body,
              CHttpResponseParam& response) {
    return Perform("POST", request, &body, response);
}

}  // namespace Quenby
