#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Vorn {

// Reads the descriptor of the first note with the given owner name and type from the note
// sections of an ELF file. Every offset and length read from the file is checked against the
// file's size, so a truncated or damaged file gives an empty result, never a crash.
std::optional<std::vector<uint8_t>> ReadElfNote(const std::string& path, const std::string& owner,
                                                uint32_t type);

}  // namespace Vorn
