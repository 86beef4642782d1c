#pragma once

#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace Vorn {
namespace Desktop {
namespace Helper {

// The keyboard as a display's server maps it: the symbols of each key code, and the modifier bit
// that Num Lock sets. Loaded again when the server tells of a change.
class ServerKeymap {
public:
    // Asks the server and waits for its answers; false when the connection failed meanwhile.
    bool Load(xcb_connection_t* connection);
    // The key code that produces the keysym, looked for as the X library looks (every code's
    // first symbol first, then every code's second, ...); 0 for none.
    uint8_t CodeFor(uint32_t keysym) const;
    // 0 when no modifier holds Num Lock.
    uint16_t NumLockMask() const { return numLock_; }

private:
    uint8_t firstCode_ = 0;
    uint8_t perCode_ = 0;
    std::vector<uint32_t> symbols_;  // perCode_ for each code from firstCode_ on
    uint16_t numLock_ = 0;
};

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
