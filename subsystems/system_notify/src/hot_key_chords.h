#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Vorn {

// A registered chord: what it is on an X desktop and what a press of it runs.
struct HotKeyChord {
    uint32_t modifiers = 0;   // as registered: Alt 1, Control 2, Shift 4, Windows key 8
    uint32_t virtualKey = 0;  // as registered
    unsigned int mask = 0;    // the X modifier mask of `modifiers`
    unsigned long keysym = 0;
    std::function<void()> callback;
};

// The chords registered with a listener, only ever added to, shared by the listener and the
// connections it makes to desktops.
class HotKeyChords {
public:
    // False when a chord with the same modifiers and key is there already.
    bool Add(std::shared_ptr<const HotKeyChord> chord) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& other : chords_) {
            if (other->mask == chord->mask && other->keysym == chord->keysym) {
                return false;
            }
        }
        chords_.push_back(std::move(chord));
        return true;
    }

    // The chords added from the `first`-th on, in the order they were added.
    std::vector<std::shared_ptr<const HotKeyChord>> From(std::size_t first) const {
        std::lock_guard<std::mutex> lock(mutex_);
        if (first >= chords_.size()) {
            return {};
        }
        return {chords_.begin() + static_cast<std::ptrdiff_t>(first), chords_.end()};
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<const HotKeyChord>> chords_;
};

}  // namespace Vorn
