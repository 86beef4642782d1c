#pragma once

#include <string>
#include <vector>

#include "vorn/system/net_adapter.h"

namespace Vorn {
namespace Linux {

// The MAC text that stands for the machine: the first physical wired adapter's, else (also when
// that one's address is all zero) the first physical adapter's of any kind; "00:00:00:00:00:00"
// when none qualifies.
std::string ChooseMacAddress(const std::vector<NetAdapter>& adapters);

}  // namespace Linux
}  // namespace Vorn
