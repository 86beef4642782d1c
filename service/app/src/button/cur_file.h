#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vorn/desktop/cursors.h"

namespace system_mouse_cursor {

// Reads a cursor file of the .cur format: an icon directory of one or more images, each entry
// carrying its image's hot spot and pointing at a device-independent bitmap (32-bit with alpha, or
// 1-, 4- or 8-bit with a palette) followed by its 1-bit transparency mask. Of several images the
// one whose side is nearest to `preferredSide` is read (the larger of two equally near ones; the
// first image when `preferredSide` is 0). Nothing, with the reason in `problem`, for a file that
// is truncated, inconsistent or of a kind this reader does not know (PNG images, compression).
std::optional<Vorn::Desktop::CursorImage> DecodeCurFile(const std::vector<uint8_t>& bytes,
                                                        int preferredSide, std::string& problem);

// The bytes of the file at `path`, in a buffer no larger than the file; nothing, with the reason
// in `problem`, for a file that cannot be read or is larger than 4 MiB (of which no more is read).
std::vector<uint8_t> ReadCursorFile(const std::string& path, std::string& problem);

// DecodeCurFile of the file at `path`; a file ReadCursorFile refuses is a problem too.
std::optional<Vorn::Desktop::CursorImage> LoadCurFile(const std::string& path, int preferredSide,
                                                      std::string& problem);

}  // namespace system_mouse_cursor
