/*
 * Recognises pens by how their device name begins and derives a one-character model from the same
 * table. An exact key decides the model first, then the longest key that starts the name, and '9'
 * stands in when nothing matches, so a model alone does not prove that the name is a pen's.
 */
#include "libs/ble/pen_names.h"

namespace libs {
namespace bluetooth {
namespace {

constexpr char kDefaultModel = '9';

bool StartsWith(const std::string& name, const std::string& prefix) {
    return name.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

const std::map<std::string, char> kPenNames = {
    {"QX2E", '9'},
    {"TAVIK PEN QX2", '9'},
    {"Vellix QX2", '9'},
    {"Vellix QX1", '0'},
};

bool IsPenName(const std::string& name) {
    for (const auto& entry : kPenNames) {
        if (StartsWith(name, entry.first))
            return true;
    }
    return false;
}

char PenModelOf(const std::string& name) {
    auto exact = kPenNames.find(name);
    if (exact != kPenNames.end())
        return exact->second;
    const std::pair<const std::string, char>* best = nullptr;
    // "Vellix QX1-3F2A" has no exact entry, but "Vellix QX1" starts it, giving '0'.
    for (const auto& entry : kPenNames) {
        if (StartsWith(name, entry.first) &&
            (best == nullptr || entry.first.size() > best->first.size())) {
            best = &entry;
        }
    }
    return best != nullptr ? best->second : kDefaultModel;
}

}  // namespace bluetooth
}  // namespace libs
