#pragma once

#include <string>
#include <vector>

#include "vorn/rpc/auto_discover.h"

namespace Vorn {
namespace Rpc {

// One look at a node's record, as discovery reads it (the machine hive's 32-bit view, then its
// 64-bit view, then the user's hive; a record counts only while its process runs as the program
// it names). True with the port and protocol (None when the record names none) when a record was
// found; false, with the out arguments left alone, when not. Starts no watch.
bool FindNode(const std::string& node, unsigned short& port, Protocol& protocol);
bool FindNode(const std::string& node, unsigned short& port);

// Writes the calling program's record for the node (pid, port, exe and, unless None, protocol)
// in the machine hive, or where that cannot be written in the user's hive. A record published
// again without a protocol loses the protocol it had. False when neither hive could be written.
bool Publish(const std::string& node, unsigned short port, Protocol protocol = None);
// Publishes each node in order; stops at the first that fails and returns false.
bool Publish(const std::vector<std::string>& nodes, unsigned short port, Protocol protocol = None);

}  // namespace Rpc
}  // namespace Vorn
