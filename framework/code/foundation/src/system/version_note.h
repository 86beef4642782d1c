#pragma once

#include <cstdint>

namespace Vorn {
namespace VersionNote {

// The version record that the build stamps into our binaries (cmake/version_note.c.in writes it):
// an ELF note owned by "Vorn" whose descriptor holds, in the machine's byte order,
//   uint16 language, uint16 code page,
//   uint32 file version[4], uint32 product version[4],
//   then text entries as name "\0" value "\0" pairs, ended by an empty name.
constexpr const char* kOwner = "Vorn";
constexpr uint32_t kType = 1;
constexpr uint64_t kTranslationOffset = 0;
constexpr uint64_t kFileVersionOffset = 4;
constexpr uint64_t kProductVersionOffset = 20;
constexpr uint64_t kStringsOffset = 36;

}  // namespace VersionNote
}  // namespace Vorn
