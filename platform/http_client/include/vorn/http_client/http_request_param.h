#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Quenby {

// What one blocking request sends: the address, its query parameters, extra header lines and the
// two time-outs. Query keys and values are percent-encoded when the request is made.
class CHttpRequestParam {
public:
    // Without SetConnectTimeout the connection may take this long.
    static constexpr long kDefaultConnectTimeoutMs = 10000;
    // Without SetTransferTimeout the whole request, connection included, may take this long:
    // every blocking call ends.
    static constexpr long kDefaultTransferTimeoutMs = 10000;

    explicit CHttpRequestParam(std::string url) : url_(std::move(url)) {}

    // A duration of 0 or less keeps the default: no call waits without a bound.
    void SetConnectTimeout(long milliseconds) {
        connectTimeoutMs_ = milliseconds > 0 ? milliseconds : kDefaultConnectTimeoutMs;
    }
    void SetTransferTimeout(long milliseconds) {
        transferTimeoutMs_ = milliseconds > 0 ? milliseconds : kDefaultTransferTimeoutMs;
    }
    // Added to the address's query, in the order of the calls.
    void SetUrlParam(const std::string& key, const std::string& value) {
        urlParams_.emplace_back(key, value);
    }
    void SetHeadParam(const std::string& name, const std::string& value) {
        headParams_.emplace_back(name, value);
    }

    const std::string& GetUrl() const { return url_; }
    long GetConnectTimeout() const { return connectTimeoutMs_; }
    long GetTransferTimeout() const { return transferTimeoutMs_; }
    const std::vector<std::pair<std::string, std::string>>& GetUrlParams() const {
        return urlParams_;
    }
    const std::vector<std::pair<std::string, std::string>>& GetHeadParams() const {
        return headParams_;
    }

private:
    std::string url_;
    long connectTimeoutMs_ = kDefaultConnectTimeoutMs;
    long transferTimeoutMs_ = kDefaultTransferTimeoutMs;
    std::vector<std::pair<std::string, std::string>> urlParams_;
    std::vector<std::pair<std::string, std::string>> headParams_;
};

// What a blocking request received.
class CHttpResponseParam {
public:
    long GetResponseCode() const { return responseCode_; }
    const std::string& GetBody() const { return body_; }

    void SetResponseCode(long code) { responseCode_ = code; }
    void SetBody(std::string body) { body_ = std::move(body); }

private:
    long responseCode_ = 0;
    std::string body_;
};

}  // namespace Quenby
