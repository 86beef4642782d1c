/*
 * Turns the text form of a broker address into host and port, and decides which client ids are
 * acceptable. Both checks work on the text alone, with no name lookup, and report bad input
 * through an empty optional or false.
 */
#include "broker_address.h"

#include <algorithm>
#include <cctype>

namespace Holv {
namespace Internal {
namespace {

constexpr std::size_t kMaxClientIdLength = 64;

std::optional<int> ParsePort(const std::string& digits) {
    // At most five digits reach std::stoi, so it cannot overflow: 99999 converts and is then
    // refused by the range check.
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return std::nullopt;
    }
    const int port = std::stoi(digits);
    if (port < 1 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

}  // namespace

std::optional<BrokerAddress> ParseBrokerAddress(const std::string& text) {
    // Splitting at the last colon leaves those of a v6 address in the host: "[::1]:65535" gives
    // "[::1]" and "65535".
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const auto port = ParsePort(text.substr(colon + 1));
    if (host.empty() || !port) {
        return std::nullopt;
    }
    return BrokerAddress{host, *port};
}

bool IsClientId(const std::string& text) {
    return !text.empty() && text.size() <= kMaxClientIdLength &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) {
               return std::isalnum(c) != 0 || c == '-' || c == '_';
           });
}

}  // namespace Internal
}  // namespace Holv
