#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Vorn {
namespace Desktop {

// The desktop helper: a program of ours, installed beside the program it serves, that runs as the
// desktop's user and does that program's work on the user's display (UserHelpers::UserHelper
// starts, asks and ends it). Started with kHotKeysRole it grabs the hot keys it is given and tells
// each press; without, it answers the desktop requests below. The program that runs as root loads
// no X library and makes no connection to a display: the helper's libraries find the display and
// its cookie as the user's own programs do.
constexpr const char* kDesktopHelperName = "vorn_desktop_helper";
constexpr const char* kHotKeysRole = "--hot-keys";

// The largest request the program sends (a cursor image with the names it goes to); answers and
// events stay within the channel's usual bound.
constexpr std::size_t kLargestDesktopRequest = 1024 * 1024;

// A window id as the requests and answers carry it: X's ids fit 32 bits.
constexpr std::uint64_t kLargestWindowId = 0xFFFFFFFFu;

// How long one request may take the helper: the display's answers within it, as a desktop client
// that waits for its server at most this long would.
constexpr std::chrono::seconds kDesktopRequestWait{5};
// A screen capture encodes the whole screen as PNG first.
constexpr std::chrono::seconds kCaptureRequestWait{15};

// Each request is its letter, then its arguments as fields (UserHelpers::FieldWriter; numbers in
// decimal). Each gets one answer: '1' (done) and the value asked for, as fields where it has more
// than one part, or '0' and why it failed (for the program's log).
enum class DesktopRequest : char {
    // (virtual key, 1 for up or 0 for down) for each key, pressed in that order; the answer: how
    // many were sent (all or none).
    SendKeys = 'K',
    TypeText = 'T',     // the text, UTF-8
    MovePointer = 'M',  // x, y
    ClickLeft = 'C',    // a left click where the pointer is
    // The top-level windows; the answer: for each, id, pid (0 unknown), class, title, visible
    // (1 or 0), x, y, width, height. At most kMostWindows, titles and classes cut at kLongestName.
    ListWindows = 'W',
    ActiveWindow = 'a',      // the answer: its id, or nothing for none
    ActivateWindow = 'A',    // id
    IsShellWindow = 'S',     // id; the answer "1" or "0"
    RequestClose = 'Q',      // id
    WindowExists = 'E',      // id; the answer "1" or "0"
    MinimizedWindows = 'N',  // the answer: their ids
    RestoreWindow = 'R',     // id
    ToggleShowingDesktop = 'D',
    // Takes a picture of the screen and keeps it as PNG, in place of one kept before; the answer:
    // its size in bytes.
    CaptureScreen = 'G',
    CopyCapture = 'B',  // puts the kept picture on the clipboard, which the helper then serves
    // Writes the kept picture as a new file at the path (a full path in the user's folders; no
    // link is followed and nothing that is there already is replaced).
    SaveCapture = 'V',
    ReleaseCapture = 'X',  // forgets the kept picture
    CursorSize = 'Z',      // the answer: the desktop's cursor size in pixels
    CursorNames = 'L',     // the answer: the names the desktop's cursor theme has, each a field
    // Shows an image for named cursors: width, height, hot x, hot y, the ARGB pixels (4 bytes each,
    // little-endian, row by row), 1 to keep it shown over windows opened later (a keeper follows
    // the desktop's cursor) or 0, then the names. The helper puts the cursors back itself when it
    // is ended (SIGTERM) or its channel closes while they are shown.
    ReplaceCursors = 'U',
    RestoreCursors = 'O',  // the names; ends the keeping
    // The hot keys' role: the chords to grab from now on, in place of those grabbed, each as
    // id, modifier bits (Alt 1, Control 2, Shift 4, Windows key 8), virtual key.
    SetHotKeys = 'H',
};

// The most chords a SetHotKeys request names.
constexpr std::size_t kMostHotKeys = 64;

// What the helper tells of its own accord, besides its log lines ('l', UserHelper): each is its
// letter and its fields.
enum class DesktopEvent : char {
    HotKeyPressed = 'k',  // the chord's id
};

// Bounds of what a helper's answer may hold, which the program checks as it reads it.
constexpr std::size_t kMostWindows = 512;
constexpr std::size_t kLongestName = 512;
constexpr std::size_t kMostCursorNames = 4096;

}  // namespace Desktop
}  // namespace Vorn
