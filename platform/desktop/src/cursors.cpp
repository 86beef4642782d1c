/*
 * Turns the calls on the desktop's cursors into requests to the desktop helper. Arguments are
 * packed as fields, AskDesktop carries them over, and the value that comes back is parsed under
 * fixed limits. A failed request and an unreadable answer look the same to the caller: an empty
 * list, 0 or false.
 */
#include "vorn/desktop/cursors.h"

#include "desktop_answers.h"
#include "desktop_request.h"

namespace Vorn {
namespace Desktop {

namespace {

// No count goes before the names, so they have to be the last fields of a request.
void AddNames(UserHelpers::FieldWriter& arguments, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        arguments.Add(name);
    }
}

// The pixels as the helper takes them: 4 bytes each, little-endian.
std::string PixelBytes(const std::vector<uint32_t>& argb) {
    std::string bytes;
    bytes.reserve(argb.size() * 4);
    for (const uint32_t pixel : argb) {
        // Shifting gives the same order on any host: 0x80FF0000 is sent as 00 00 FF 80.
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += static_cast<char>((pixel >> shift) & 0xFF);
        }
    }
    return bytes;
}

}  // namespace

std::vector<std::string> CursorNames() {
    const auto answer = AskDesktop(DesktopRequest::CursorNames);
    if (!answer) {
        return {};
    }
    auto names = AnswerTexts(answer->value, kMostCursorNames, kLongestName);
    if (!names) {
        LogUnreadableAnswer(DesktopRequest::CursorNames);
        return {};
    }
    return *names;
}

int CursorSize() {
    const auto answer = AskDesktop(DesktopRequest::CursorSize);
    if (!answer) {
        return 0;
    }
    // Far above any size a desktop asks for; a larger answer is none.
    const auto size = AnswerNumber(answer->value, 1024);
    if (!size) {
        LogUnreadableAnswer(DesktopRequest::CursorSize);
        return 0;
    }
    return static_cast<int>(*size);
}

bool ReplaceCursors(const CursorImage& image, const std::vector<std::string>& names,
                    bool keepShown) {
    // The product is taken in size_t, as two large int sides could overflow. A mismatched pixel
    // count is refused before anything is sent.
    if (image.width <= 0 || image.height <= 0 || image.hotX < 0 || image.hotY < 0 ||
        image.argb.size() != static_cast<std::size_t>(image.width) * image.height ||
        names.empty()) {
        return false;
    }
    UserHelpers::FieldWriter arguments;
    arguments.Add(static_cast<std::uint64_t>(image.width))
        .Add(static_cast<std::uint64_t>(image.height))
        .Add(static_cast<std::uint64_t>(image.hotX))
        .Add(static_cast<std::uint64_t>(image.hotY))
        .Add(PixelBytes(image.argb))
        .Add(static_cast<std::uint64_t>(keepShown ? 1 : 0));
    AddNames(arguments, names);
    return AskDesktop(DesktopRequest::ReplaceCursors, arguments).has_value();
}

bool RestoreCursors(const std::vector<std::string>& names) {
    if (names.empty()) {
        // Nothing to put back counts as success, whereas ReplaceCursors refuses an empty list.
        return true;
    }
    UserHelpers::FieldWriter arguments;
    AddNames(arguments, names);
    return AskDesktop(DesktopRequest::RestoreCursors, arguments).has_value();
}

}  // namespace Desktop
}  // namespace Vorn
