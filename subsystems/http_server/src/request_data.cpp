/*
 * Holds the plain data of a request and its reply. Header names are compared without regard to
 * case for both, in lists that keep their order.
 */
#include "request_data.h"

#include <algorithm>

#include "vorn/string/string_util.h"

namespace Vorn {
namespace Http {

RequestData::RequestData(std::string method, std::string path, HeaderList headers, std::string body,
                         std::optional<std::uint32_t> peerUid)
    : method_(std::move(method)),
      path_(std::move(path)),
      headers_(std::move(headers)),
      body_(std::move(body)),
      peerUid_(peerUid) {}

// The first match wins when a name is repeated. An absent header and an empty one both give "".
std::string RequestData::GetHeader(const std::string& name) const {
    for (const auto& header : headers_) {
        if (EqualsIgnoreCase(header.first, name)) {
            return header.second;
        }
    }
    return std::string();
}

void ResponseData::SetHeader(const std::string& name, const std::string& value) {
    auto found = std::find_if(headers_.begin(), headers_.end(), [&](const auto& header) {
        return EqualsIgnoreCase(header.first, name);
    });
    if (found != headers_.end()) {
        // The name keeps its first spelling; only the value changes.
        found->second = value;
    } else {
        headers_.emplace_back(name, value);
    }
}

std::string PathOfTarget(const std::string& target) {
    // Without either mark the search gives npos, and substr keeps the whole target.
    return target.substr(0, target.find_first_of("?#"));
}

}  // namespace Http
}  // namespace Vorn
