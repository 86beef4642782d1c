#pragma once

#include <map>
#include <string>

namespace libs {
namespace bluetooth {

// Advertised pen names and the model character each stands for ('9' QX2, '0' QX1).
extern const std::map<std::string, char> kPenNames;

// True when the name begins with one of the pen names (byte-exact, case-sensitive), so that a pen
// advertising a suffix after its name is still found.
bool IsPenName(const std::string& name);

// The model character of a pen name: the exact entry, else the longest entry the name begins with
// (a suffixed name keeps its model), else '9'.
char PenModelOf(const std::string& name);

}  // namespace bluetooth
}  // namespace libs
