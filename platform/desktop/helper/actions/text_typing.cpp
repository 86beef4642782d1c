#include "text_typing.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <sstream>
#include <vector>

#include "display_connection.h"
#include "input_actions.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

namespace {

// The keysym that stands for one character (Latin-1 keysyms equal their code point; every other
// character has the Unicode keysym); 0 for a control character, line feed and tab included: text
// never presses Return or Tab, which a focused terminal or form would act on.
KeySym KeysymForCharacter(char32_t character) {
    if (character < 0x20 || (character >= 0x7F && character < 0xA0) || character > 0x10FFFF ||
        (character >= 0xD800 && character <= 0xDFFF)) {
        return 0;
    }
    if (character < 0x100) {
        return character;
    }
    return 0x01000000 | character;
}

// The keyboard mapping as the server holds it, with the key codes this helper has bound to
// characters. The bindings a run of characters needs are sent in one change before its keys, so
// that a client refreshes its copy once. Bindings are left in place after typing: a client may
// look a key event's symbol up only after a later change, so a binding is reused last (least
// recently bound first).
class KeyMap {
public:
    explicit KeyMap(Display* display) : display_(display) {
        XDisplayKeycodes(display, &minCode_, &maxCode_);
        int perCode = 0;
        KeySym* symbols = XGetKeyboardMapping(display, static_cast<KeyCode>(minCode_),
                                              maxCode_ - minCode_ + 1, &perCode);
        if (symbols) {
            perCode_ = perCode;
            symbols_.assign(symbols, symbols + (maxCode_ - minCode_ + 1) * perCode);
            XFree(symbols);
        }
    }

    // A key code that types the keysym without a modifier: an existing key, else a free one
    // bound to it (sent with Commit). Codes in `inUse` are not taken. Nothing when no key code is
    // left.
    std::optional<KeyCode> CodeFor(KeySym keysym, std::deque<KeyCode>& bound,
                                   const std::vector<KeyCode>& inUse) {
        for (int code = minCode_; code <= maxCode_; ++code) {
            if (Symbol(code, 0) == keysym) {
                return static_cast<KeyCode>(code);
            }
        }
        std::optional<KeyCode> free;
        for (int code = minCode_; code <= maxCode_ && !free; ++code) {
            if (IsBlank(code) && !Contains(bound, code)) {
                free = static_cast<KeyCode>(code);
            }
        }
        // Else the binding made longest ago, if the key still carries only our symbol.
        for (auto oldest = bound.begin(); !free && oldest != bound.end();) {
            if (Contains(inUse, *oldest)) {
                ++oldest;
            } else if (IsOurs(*oldest)) {
                free = *oldest;
                bound.erase(oldest);
            } else {
                oldest = bound.erase(oldest);
            }
        }
        if (!free) {
            return std::nullopt;
        }
        Bind(*free, keysym);
        bound.push_back(*free);
        return free;
    }

    // Sends the bindings made since the last commit, as one change.
    void Commit() {
        if (firstChanged_ > lastChanged_) {
            return;
        }
        XChangeKeyboardMapping(
            display_, firstChanged_, perCode_,
            &symbols_[static_cast<std::size_t>((firstChanged_ - minCode_) * perCode_)],
            lastChanged_ - firstChanged_ + 1);
        XSync(display_, False);
        firstChanged_ = 256;
        lastChanged_ = 0;
    }

private:
    template <typename List>
    static bool Contains(const List& list, int code) {
        return std::find(list.begin(), list.end(), code) != list.end();
    }

    KeySym Symbol(int code, int column) const {
        if (perCode_ == 0 || code < minCode_ || code > maxCode_) {
            return NoSymbol;
        }
        return symbols_[static_cast<std::size_t>((code - minCode_) * perCode_ + column)];
    }

    bool IsBlank(int code) const {
        for (int column = 0; column < perCode_; ++column) {
            if (Symbol(code, column) != NoSymbol) {
                return false;
            }
        }
        return perCode_ > 0;
    }

    // Every column holds one and the same symbol, as Bind leaves it.
    bool IsOurs(int code) const {
        for (int column = 1; column < perCode_; ++column) {
            if (Symbol(code, column) != Symbol(code, 0)) {
                return false;
            }
        }
        return perCode_ > 0;
    }

    // Fills every column, so that the server derives no shifted or lower-case level from it.
    void Bind(KeyCode code, KeySym keysym) {
        std::fill_n(symbols_.begin() + static_cast<long>((code - minCode_) * perCode_), perCode_,
                    keysym);
        firstChanged_ = std::min<int>(firstChanged_, code);
        lastChanged_ = std::max<int>(lastChanged_, code);
    }

    Display* display_;
    int minCode_ = 0;
    int maxCode_ = 0;
    int perCode_ = 0;
    std::vector<KeySym> symbols_;
    int firstChanged_ = 256;
    int lastChanged_ = 0;
};

// The key codes bound to characters so far, oldest first (the requests are answered on one
// thread).
std::deque<KeyCode> boundCodes;

void PressAll(Display* display, const std::vector<KeyCode>& codes) {
    for (const KeyCode code : codes) {
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
    }
}

// The length of the UTF-8 sequence a lead byte starts, with the smallest code point it may
// carry; 0 for a byte that starts none.
int SequenceLength(unsigned char lead, char32_t& smallest) {
    if (lead < 0x80) {
        smallest = 0;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        smallest = 0x80;
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        smallest = 0x800;
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        smallest = 0x10000;
        return 4;
    }
    return 0;
}

Reply Type(Display* display, const std::u32string& characters) {
    KeyMap keys(display);
    ErrorTrap trap(display);
    std::vector<KeyCode> run;  // the keys of the characters whose bindings are not sent yet
    for (const char32_t character : characters) {
        const KeySym keysym = KeysymForCharacter(character);
        if (keysym == 0) {
            continue;
        }
        auto code = keys.CodeFor(keysym, boundCodes, run);
        if (!code && !run.empty()) {
            // Every free key code serves this run: type it, then bind afresh.
            keys.Commit();
            PressAll(display, run);
            run.clear();
            code = keys.CodeFor(keysym, boundCodes, run);
        }
        if (!code) {
            trap.Finish();
            std::ostringstream why;
            why << "no free key code for U+" << std::hex << static_cast<uint32_t>(character);
            return Failed(why.str());
        }
        run.push_back(*code);
    }
    keys.Commit();
    PressAll(display, run);
    return trap.Finish() == 0 ? Done() : Failed("the X server refused the input");
}

}  // namespace

std::optional<std::u32string> DecodeUtf8(const std::string& text) {
    std::u32string characters;
    for (std::size_t i = 0; i < text.size();) {
        char32_t smallest = 0;
        const int length = SequenceLength(static_cast<unsigned char>(text[i]), smallest);
        if (length == 0 || text.size() - i < static_cast<std::size_t>(length)) {
            return std::nullopt;
        }
        char32_t character = length == 1 ? static_cast<unsigned char>(text[i])
                                         : static_cast<unsigned char>(text[i]) & (0x7F >> length);
        for (int next = 1; next < length; ++next) {
            const auto byte = static_cast<unsigned char>(text[i + next]);
            if ((byte & 0xC0) != 0x80) {
                return std::nullopt;
            }
            character = (character << 6) | (byte & 0x3F);
        }
        if (character < smallest || character > 0x10FFFF ||
            (character >= 0xD800 && character <= 0xDFFF)) {
            return std::nullopt;
        }
        characters.push_back(character);
        i += static_cast<std::size_t>(length);
    }
    return characters;
}

Reply TypeText(UserHelpers::FieldReader& fields) {
    const auto text = fields.Text();
    if (!ReadWhole(fields)) {
        return BadArguments();
    }
    const auto characters = DecodeUtf8(*text);
    if (!characters) {
        return Failed("the text is not UTF-8; nothing typed");
    }
    Reply refused;
    Display* display =
        XTestRequestDisplay(refused, "the X server offers no XTest; no text is typed");
    if (display == nullptr) {
        return refused;
    }
    return Type(display, *characters);
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
