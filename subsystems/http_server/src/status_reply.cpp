/*
 * Writes the JSON reply for requests that the server answers itself, replacing any body and
 * content type already set.
 */
#include "status_reply.h"

#include <nlohmann/json.hpp>

#include "request_data.h"

namespace Vorn {
namespace Http {

void SetStatusReply(ResponseData& response, int status, const std::string& message) {
    nlohmann::json body = nlohmann::json::object();
    body["code"] = std::to_string(status);
    body["data"] = nullptr;
    body["message"] = message;
    response.SetStatus(status);
    response.SetHeader("Content-Type", "application/json;charset=UTF-8");
    // The default strict handler would throw on invalid UTF-8, which an exception's text may
    // contain.
    response.SetBody(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace Http
}  // namespace Vorn
