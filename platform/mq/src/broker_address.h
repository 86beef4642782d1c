#pragma once

#include <optional>
#include <string>

namespace Holv {
namespace Internal {

struct BrokerAddress {
    std::string host;
    int port = 0;
};

// "name:port", "1.2.3.4:port" or "[v6 address]:port"; nothing when the name is empty or the port
// is not a number from 1 to 65535.
std::optional<BrokerAddress> ParseBrokerAddress(const std::string& text);

// Whether the text can name a client and be one level of its inbound topic: 1 to 64 letters,
// digits, "-" or "_".
bool IsClientId(const std::string& text);

}  // namespace Internal
}  // namespace Holv
