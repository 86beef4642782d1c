#pragma once

#include <string>

namespace Vorn {
namespace Http {

class ResponseData;

// Fills a reply the server writes on its own (no route, refused, handler failure): the given
// HTTP status and a JSON body {"code","data","message"} in the shape of the service's replies,
// with `code` the status as text and `data` null. Invalid UTF-8 in the message is replaced.
void SetStatusReply(ResponseData& response, int status, const std::string& message);

}  // namespace Http
}  // namespace Vorn
