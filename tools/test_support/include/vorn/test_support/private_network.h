#pragma once

#include <functional>
#include <string>

namespace Vorn::Testing {

// Moves the calling process into new network and mount namespaces (through a user namespace when
// it is not root) with a sysfs of its own, so that it owns every interface it sees and touches
// nothing of the host's. Meant for a child process; false when the system does not allow it.
bool EnterPrivateNetwork();

// Runs the ip command (iproute2) with these arguments, without a shell; true when it succeeded.
bool RunIp(const std::string& arguments);

// What RunInPrivateNetwork found.
enum class PrivateNetworkRun { Passed, Failed, Unavailable };

// Runs body in a forked child inside a private network (EnterPrivateNetwork); the run passes when
// the body returns true. A GoogleTest body returns !::testing::Test::HasFailure(), as its
// assertions count in the child only.
PrivateNetworkRun RunInPrivateNetwork(const std::function<bool()>& body);

}  // namespace Vorn::Testing
