#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "connection_ends.h"

namespace Vorn {
namespace Http {

// The uid owning the peer's socket of a TCP connection made on this host, found through the
// kernel's socket diagnostics: the socket whose own end is the connection's peer end and whose
// other end is the connection's local end, in every address byte and port. Nothing unless the
// answer is certain: the kernel names exactly that socket, it is still established, and nothing
// in the answer disagrees. A socket the peer has closed is never believed (the kernel reports
// sockets in TIME_WAIT and similar states as root's).
std::optional<std::uint32_t> LoopbackPeerUid(const ConnectionEnds& ends);

// Reads the kernel's answer (netlink messages) to the look-up of `ends` made with `sequence`;
// the rules above.
std::optional<std::uint32_t> PeerUidFromAnswer(const void* answer, std::size_t size,
                                               const ConnectionEnds& ends, std::uint32_t sequence);

}  // namespace Http
}  // namespace Vorn
