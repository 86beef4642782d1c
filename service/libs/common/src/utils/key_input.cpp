/*
 * Turns lists of key events, key chords and UTF-8 text into calls on the desktop's input layer.
 * Event lists are first planned into steps, each holding either key presses and releases or
 * characters to type, and then sent in list order until one fails. A chord is sent as two such
 * lists, while plain text skips the planning and is typed directly.
 */
#include "libs/common/utils/key_input.h"

#include "vorn/desktop/input.h"
#include "vorn/desktop/text_input.h"
#include "vorn/desktop/virtual_keys.h"
#include "vorn/string/text_conversion.h"

namespace libs::common::utils {

namespace {

bool IsHighSurrogate(uint16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(uint16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// One step of a key list: a run of key presses and releases, or characters to type.
struct Step {
    std::vector<Vorn::Desktop::KeyInput> keys;
    std::u32string characters;
};

// The steps of the list in order; false when an entry cannot be sent.
bool Plan(const std::vector<KeyInput>& keys, std::vector<Step>& steps) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const KeyInput& key = keys[i];
        const bool keyUp = (key.flags & kKeyEventKeyUp) != 0;
        if ((key.flags & kKeyEventUnicode) == 0) {
            if (Vorn::Desktop::KeysymForVirtualKey(key.virtualKey) == 0) {
                // A virtual key without a keysym fails the whole plan.
                return false;
            }
            // A new step starts only when the last one holds characters, so neighbouring key
            // events go out in one call.
            if (steps.empty() || !steps.back().characters.empty()) {
                steps.emplace_back();
            }
            steps.back().keys.push_back({key.virtualKey, keyUp});
            continue;
        }
        char32_t character = key.scanCode;
        if (IsHighSurrogate(key.scanCode)) {
            // The low half is the next Unicode event of the same direction.
            if (i + 1 >= keys.size() || (keys[i + 1].flags & kKeyEventUnicode) == 0 ||
                ((keys[i + 1].flags & kKeyEventKeyUp) != 0) != keyUp ||
                !IsLowSurrogate(keys[i + 1].scanCode)) {
                return false;
            }
            // For example 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            character =
                0x10000 + ((key.scanCode - 0xD800u) << 10) + (keys[i + 1].scanCode - 0xDC00u);
            ++i;
        } else if (IsLowSurrogate(key.scanCode)) {
            // A low half is valid only straight after its high half, which would have consumed it
            // above.
            return false;
        }
        if (keyUp) {
            continue;  // typed when pressed
        }
        if (steps.empty() || !steps.back().keys.empty()) {
            steps.emplace_back();
        }
        steps.back().characters.push_back(character);
    }
    return true;
}

}  // namespace

bool SendKeyInputs(const std::vector<KeyInput>& keys) {
    std::vector<Step> steps;
    // Planning the whole list first means that a bad entry at its end keeps the earlier ones from
    // being sent too.
    if (keys.empty() || !Plan(keys, steps)) {
        return false;
    }
    for (const Step& step : steps) {
        const bool sent = step.keys.empty()
                              ? Vorn::Desktop::TypeText(step.characters)
                              : Vorn::Desktop::SendKeys(step.keys) == step.keys.size();
        if (!sent) {
            return false;
        }
    }
    return true;
}

bool PressKeyChord(const std::vector<uint16_t>& virtualKeys) {
    std::vector<KeyInput> down, up;
    for (const uint16_t key : virtualKeys) {
        down.push_back({key, 0, 0});
        up.push_back({key, 0, kKeyEventKeyUp});
    }
    // The whole chord goes down before any of it comes up, in the same order: Control down, Escape
    // down, Control up, Escape up. An empty chord fails here.
    if (!SendKeyInputs(down)) {
        return false;
    }
    return SendKeyInputs(up);
}

bool TypeText(const std::string& utf8) {
    std::wstring wide;  // one code point a unit on this platform
    if (!Vorn::Utf8ToWide(utf8, wide)) {
        return false;
    }
    return Vorn::Desktop::TypeText(std::u32string(wide.begin(), wide.end()));
}

}  // namespace libs::common::utils
