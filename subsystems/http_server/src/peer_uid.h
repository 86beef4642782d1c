#pragma once

#include <cstdint>
#include <optional>

namespace Vorn {
namespace Http {

// The uid owning the other end of a TCP connection made over 127.0.0.1, found through the
// kernel's socket diagnostics: the peer's socket is the one bound to 127.0.0.1:peerPort and
// connected to 127.0.0.1:localPort. Nothing when the kernel does not know it (the peer has gone,
// or lives in another network namespace).
std::optional<std::uint32_t> LoopbackPeerUid(std::uint16_t localPort, std::uint16_t peerPort);

}  // namespace Http
}  // namespace Vorn
