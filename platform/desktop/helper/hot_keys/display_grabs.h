#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hot_key_set.h"
#include "server_keymap.h"

struct xcb_connection_t;
struct xcb_key_press_event_t;

namespace Vorn {
namespace Desktop {
namespace Helper {

// What was logged about chords that could not be grabbed, kept across connections so that each
// such chord is logged once, not at every connection, until it is grabbed.
using ChordTroubles = std::set<std::string>;

// The chords grabbed on one connection, on its root window: each with the Caps Lock and Num Lock
// variants, so that the locks do not matter, and moved when the keyboard's mapping changes. Every
// call waits for the server's answers (the helper's own thread, which nothing else waits for);
// one that finds the connection broken returns, and the caller sees it broken.
class DisplayGrabs {
public:
    DisplayGrabs(xcb_connection_t* connection, std::uint32_t root, std::string displayName,
                 ChordTroubles& troubles);

    DisplayGrabs(const DisplayGrabs&) = delete;
    DisplayGrabs& operator=(const DisplayGrabs&) = delete;

    // Reads the keyboard's mapping; false when the connection failed meanwhile.
    bool LoadKeymap();
    // Grabs `chords` in place of those grabbed: a chord whose keys stay grabbed keeps its grab.
    void Apply(const std::vector<HotKeyChord>& chords);
    // The server told of a new mapping (a layout set at login, say): the digits may sit on other
    // keys now, and Num Lock on another modifier.
    void FollowMapping();
    // The id of the chord a press on the root window is; nothing for none of them.
    std::optional<std::uint64_t> ChordOf(const xcb_key_press_event_t& press) const;
    std::size_t GrabbedCount() const;

private:
    struct Grab {
        HotKeyChord chord;
        std::uint8_t code = 0;  // 0: not grabbed
        std::uint16_t numLock = 0;
    };
    void Take(Grab& grab);
    void Release(const Grab& grab);
    // Logs a chord's trouble once.
    void Note(const HotKeyChord& chord, const std::string& trouble);

    xcb_connection_t* const connection_;
    const std::uint32_t root_;
    const std::string displayName_;
    ChordTroubles& troubles_;
    ServerKeymap keymap_;
    std::vector<Grab> grabs_;
};

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
