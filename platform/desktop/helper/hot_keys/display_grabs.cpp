/*
 * Keeps the key grabs of one X connection in step with a wanted list of chords, and turns key
 * presses back into chord ids. A keymap must be loaded before Apply, as Take looks up each chord's
 * keycode there; FollowMapping reads it again and retakes the grabs it affects. Each entry of
 * grabs_ remembers the keycode and Num Lock mask it was grabbed with, so Release can name the same
 * keys to the server after the keymap has changed. A chord with code 0 is wanted but not grabbed,
 * and a later Apply or FollowMapping tries it again.
 */
#include "display_grabs.h"

#include <xcb/xcb.h>

#include <cstdlib>

#include "helper_events.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

namespace {

constexpr std::uint16_t kCapsLock = XCB_MOD_MASK_LOCK;

// The server matches a grab's modifiers exactly, so each state of the locks needs its own grab.
// With Num Lock on 0x10 the variants are 0, 0x02, 0x10 and 0x12; with Num Lock on no modifier they
// are 0 and 0x02.
std::vector<std::uint16_t> LockVariants(std::uint16_t numLock) {
    std::vector<std::uint16_t> variants = {0, kCapsLock};
    if (numLock) {
        variants.push_back(numLock);
        variants.push_back(static_cast<std::uint16_t>(numLock | kCapsLock));
    }
    return variants;
}

}  // namespace

DisplayGrabs::DisplayGrabs(xcb_connection_t* connection, std::uint32_t root,
                           std::string displayName, ChordTroubles& troubles)
    : connection_(connection),
      root_(root),
      displayName_(std::move(displayName)),
      troubles_(troubles) {}

bool DisplayGrabs::LoadKeymap() {
    return keymap_.Load(connection_);
}

void DisplayGrabs::Apply(const std::vector<HotKeyChord>& chords) {
    std::vector<Grab> next;
    for (const HotKeyChord& chord : chords) {
        // Takes the new chord's id even when the keys stay grabbed, so a chord set again under
        // another id reports that id without a new grab.
        Grab grab{chord};
        for (const Grab& old : grabs_) {
            if (old.chord.SameKeys(chord)) {
                grab.code = old.code;
                grab.numLock = old.numLock;
            }
        }
        next.push_back(grab);
    }
    for (const Grab& old : grabs_) {
        bool kept = false;
        for (const Grab& grab : next) {
            kept = kept || grab.chord.SameKeys(old.chord);
        }
        // Dropped chords are released before new ones are taken: two keysyms can sit on one
        // keycode, and a late ungrab would then remove the new grab.
        if (!kept && old.code != 0) {
            Release(old);
        }
    }
    grabs_ = std::move(next);
    for (Grab& grab : grabs_) {
        if (grab.code == 0) {
            Take(grab);
        }
    }
}

// Moves the grabs of the chords whose key or Num Lock modifier the new mapping changed; the others
// stay, so that no press is missed while the mapping settles.
void DisplayGrabs::FollowMapping() {
    if (!keymap_.Load(connection_)) {
        return;
    }
    for (Grab& grab : grabs_) {
        const std::uint8_t code = keymap_.CodeFor(grab.chord.keysym);
        // The lock mask counts too: if Num Lock moves from 0x10 to 0x20, the variants grabbed for
        // 0x10 no longer match a press, though the keycode is the same.
        if (grab.code != 0 && code == grab.code && keymap_.NumLockMask() == grab.numLock) {
            continue;
        }
        if (grab.code != 0) {
            Release(grab);
        }
        Take(grab);
    }
}

std::optional<std::uint64_t> DisplayGrabs::ChordOf(const xcb_key_press_event_t& press) const {
    // With Num Lock on 0x10, Control pressed while it is on arrives as 0x14 and is compared as
    // 0x04.
    const unsigned int state = press.state & ~(kCapsLock | keymap_.NumLockMask());
    for (const Grab& grab : grabs_) {
        if (grab.code != 0 && grab.code == press.detail && grab.chord.mask == state) {
            return grab.chord.id;
        }
    }
    return std::nullopt;
}

std::size_t DisplayGrabs::GrabbedCount() const {
    std::size_t count = 0;
    for (const Grab& grab : grabs_) {
        count += grab.code != 0 ? 1 : 0;
    }
    return count;
}

// Grabs every lock variant of the chord's key, all or none.
void DisplayGrabs::Take(Grab& grab) {
    grab.code = 0;
    const std::uint8_t code = keymap_.CodeFor(grab.chord.keysym);
    if (code == 0) {
        Note(grab.chord, "has no key on this keyboard");
        return;
    }
    const std::uint16_t numLock = keymap_.NumLockMask();
    std::vector<xcb_void_cookie_t> cookies;
    // All variants are sent before the first answer is awaited, so they do not cost a round trip
    // each.
    for (const std::uint16_t locks : LockVariants(numLock)) {
        cookies.push_back(xcb_grab_key_checked(connection_, 0, root_,
                                               static_cast<std::uint16_t>(grab.chord.mask | locks),
                                               code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    bool refused = false;
    for (const auto& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    // On a broken connection xcb_request_check returns no error, which would pass for success; the
    // code stays 0 instead.
    if (xcb_connection_has_error(connection_) != 0) {
        return;
    }
    // Set before the refusal is handled, because Release reads both from the grab.
    grab.code = code;
    grab.numLock = numLock;
    if (refused) {
        // Another program holds some variant (BadAccess): leave none of ours behind.
        Release(grab);
        grab.code = 0;
        Note(grab.chord, "is held by another program");
        return;
    }
    troubles_.erase(ChordName(grab.chord));  // a later trouble is news again
}

// An error comes back as an event, and is dropped there.
void DisplayGrabs::Release(const Grab& grab) {
    for (const std::uint16_t locks : LockVariants(grab.numLock)) {
        xcb_ungrab_key(connection_, grab.code, root_,
                       static_cast<std::uint16_t>(grab.chord.mask | locks));
    }
}

void DisplayGrabs::Note(const HotKeyChord& chord, const std::string& trouble) {
    // Keyed by the chord's name alone: a different trouble with the same chord is not logged until
    // a successful grab has erased the entry.
    if (troubles_.insert(ChordName(chord)).second) {
        HELPER_LOG(Failure) << "hot key " << ChordName(chord) << " " << trouble
                            << " on the desktop " << displayName_;
    }
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
