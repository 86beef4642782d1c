#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "access_policy.h"

namespace Vorn {
namespace Http {

class ConnectionBudget;
class ConnectionSlot;

// What the server makes of a new connection before it reads anything from it.
struct Admission {
    // Null: no place is left for it, and it is closed at once.
    std::shared_ptr<ConnectionSlot> slot;
    // The peer's account may not use the server: it is told so (403) and served nothing.
    bool refused = false;
    std::optional<std::uint32_t> uid;
    // The peer's address, for logs.
    std::string peer;
};

// Names the account behind the connection's peer, and its address; decides nothing yet.
Admission IdentifyPeer(int connectedSocket);

// Settles the admission with the policy's answer for its peer (reporting a refusal with the
// peer's address) and takes a place for the connection.
void Settle(Admission& admission, Refusal answer, AccessPolicy& policy, ConnectionBudget& budget);

}  // namespace Http
}  // namespace Vorn
