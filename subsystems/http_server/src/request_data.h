#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorn/component/http_server.h"

namespace Vorn {
namespace Http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A received request, copied out of the wire format.
class RequestData : public HttpRequest {
public:
    RequestData(std::string method, std::string path, HeaderList headers, std::string body,
                std::optional<std::uint32_t> peerUid = std::nullopt);

    const std::string& GetBody() const override { return body_; }
    std::string GetHeader(const std::string& name) const override;
    const std::string& GetMethod() const override { return method_; }
    const std::string& GetPath() const override { return path_; }
    std::optional<std::uint32_t> GetPeerUid() const override { return peerUid_; }

private:
    std::string method_;
    std::string path_;
    HeaderList headers_;
    std::string body_;
    std::optional<std::uint32_t> peerUid_;
};

// The reply a handler builds. Starts as 200 with no body and no headers.
class ResponseData : public HttpResponse {
public:
    void SetBody(const std::string& body) override { body_ = body; }
    void SetHeader(const std::string& name, const std::string& value) override;
    void SetStatus(int status) override { status_ = status; }

    int Status() const { return status_; }
    const std::string& Body() const { return body_; }
    const HeaderList& Headers() const { return headers_; }

private:
    int status_ = 200;
    std::string body_;
    HeaderList headers_;
};

// The path of a request target: everything before '?' or '#'.
std::string PathOfTarget(const std::string& target);

}  // namespace Http
}  // namespace Vorn
