#pragma once

namespace libs {
namespace dongle {

// hidapi's process-wide set-up, shared by every dongle object: the first user initialises it,
// the last one to leave tears it down, so closing one dongle never disturbs another.
class HidApiLibrary {
public:
    // Initialises hidapi when nobody uses it yet; false when that fails.
    static bool Acquire();
    static void Release();
};

}  // namespace dongle
}  // namespace libs
