/*
 * Picks one address from the adapter list, trying wired adapters first and then all physical ones.
 * List order decides among those that qualify.
 */
#include "system/impl/mac_choice.h"

namespace Vorn {
namespace Linux {
namespace {

const char kNoMac[] = "00:00:00:00:00:00";

std::string FirstMac(const std::vector<NetAdapter>& adapters, bool wiredOnly) {
    for (const auto& adapter : adapters) {
        if ((wiredOnly && !adapter.IsEthernet()) || adapter.IsVirtual() || adapter.IsLoopback()) {
            continue;
        }
        std::string mac = adapter.GetMacString(":");
        if (!mac.empty()) {
            return mac;
        }
    }
    return kNoMac;
}

}  // namespace

std::string ChooseMacAddress(const std::vector<NetAdapter>& adapters) {
    std::string mac = FirstMac(adapters, true);
    // The all-zero text stands both for nothing found and for an adapter that reports zeros;
    // either starts the second pass.
    if (mac == kNoMac) {
        mac = FirstMac(adapters, false);
    }
    return mac;
}

}  // namespace Linux
}  // namespace Vorn
