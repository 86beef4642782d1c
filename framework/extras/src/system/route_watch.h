#pragma once

#include "vorn/system/win_handle.h"

namespace Vorn {
namespace Linux {

// A routing socket that receives the kernel's messages about links, IPv4 addresses and IPv4
// routes. The messages are not read for their content, only as a sign that something changed.
class RouteWatch {
public:
    // False when the socket cannot be opened or joined to the groups.
    bool Open();
    int Descriptor() const { return socket_.Get(); }
    // Reads every message waiting; true when one of them came from the kernel, or when some were
    // lost because the socket's buffer ran over.
    bool Drain();

private:
    WinHandle socket_;
};

}  // namespace Linux
}  // namespace Vorn
