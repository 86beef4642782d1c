/*
 * Reads the network adapters into a map from name to connection state and works out what differs
 * between two such maps. The same name in both maps means the same adapter, so one that is renamed
 * shows up as one gone and one new.
 */
#include "system/adapter_states.h"

namespace Vorn {
namespace Linux {

AdapterStates ReadAdapterStates() {
    AdapterStates states;
    for (const NetAdapter& adapter : NetAdapter::GetAll()) {
        const NetAdapterImpl* record = adapter.Get();
        if (record == nullptr || record->IsLoopback() || !record->IsEnabled()) {
            continue;
        }
        NetChangeNotify::ConnectState state = NetChangeNotify::None;
        if (record->IsConnectedToInternet()) {
            state = NetChangeNotify::Internet;
        } else if (record->GetIpAddresses().empty()) {
            // An enabled adapter that has addresses but no internet connection stays at None, the
            // value StateChanges also gives for one that is gone.
            state = NetChangeNotify::NoTraffic;
        }
        states[record->GetName()] = state;
    }
    return states;
}

std::vector<std::pair<std::string, NetChangeNotify::ConnectState>> StateChanges(
    const AdapterStates& before, const AdapterStates& after) {
    std::vector<std::pair<std::string, NetChangeNotify::ConnectState>> changes;
    for (const auto& entry : after) {
        auto known = before.find(entry.first);
        if (known == before.end() || known->second != entry.second) {
            changes.push_back(entry);
        }
    }
    for (const auto& entry : before) {
        if (after.count(entry.first) == 0) {
            changes.emplace_back(entry.first, NetChangeNotify::None);
        }
    }
    return changes;
}

}  // namespace Linux
}  // namespace Vorn
