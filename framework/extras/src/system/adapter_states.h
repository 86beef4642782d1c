#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vorn/extras/system/net_change_notify.h"

namespace Vorn {
namespace Linux {

using AdapterStates = std::map<std::string, NetChangeNotify::ConnectState>;

// The state of every listed adapter (up, not loopback) by name.
AdapterStates ReadAdapterStates();

// What to report when the states go from before to after: every adapter whose state is new or
// changed, with its new state, in name order; then every adapter that is gone, with None.
std::vector<std::pair<std::string, NetChangeNotify::ConnectState>> StateChanges(
    const AdapterStates& before, const AdapterStates& after);

}  // namespace Linux
}  // namespace Vorn
