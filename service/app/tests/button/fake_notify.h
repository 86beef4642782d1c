#pragma once

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "vorn/component/system_notify.h"

// A notification object that records the hot keys registered with it, refuses the keys it is told
// to, and presses a registered chord on request.
class FakeNotify : public Vorn::SystemNotify {
public:
    void AddDeviceInsertCallback(DeviceCallback) override {}
    void AddDeviceRemoveCallback(DeviceCallback) override {}
    bool AddHotKeyCallback(unsigned int modifiers, unsigned int key,
                           std::function<void()>& callback) override {
        registered.emplace_back(modifiers, key);
        if (refused.count(key)) {
            return false;
        }
        callbacks.emplace_back(key, callback);
        return true;
    }
    void Press(unsigned int key) {
        for (const auto& entry : callbacks) {
            if (entry.first == key) {
                entry.second();
            }
        }
    }

    std::set<unsigned int> refused;
    std::vector<std::pair<unsigned int, unsigned int>> registered;
    std::vector<std::pair<unsigned int, std::function<void()>>> callbacks;
};
