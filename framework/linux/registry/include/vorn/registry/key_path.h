#pragma once

#include <string>
#include <vector>

namespace Vorn::Registry {

// A key below a hive's root, one name per level; empty for the root itself.
using KeyPath = std::vector<std::string>;

// Longest key name and value name, in UTF-16 units, that the registry holds.
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxValueNameLength = 16383;

// Splits "Software\Vorn\Rpc" at its backslashes; one trailing backslash is allowed. Throws
// RegistryError (InvalidName) for an empty level, an overlong name or text that is not UTF-8.
KeyPath ParseKeyPath(const std::string& text);
std::string JoinKeyPath(const KeyPath& path);
// Throws RegistryError (InvalidName) for a value name the registry cannot hold.
void CheckValueName(const std::string& name);
// The 32-bit view of the machine hive keeps what lies below SOFTWARE under SOFTWARE\WOW6432Node.
KeyPath RedirectTo32BitView(KeyPath path);

}  // namespace Vorn::Registry
