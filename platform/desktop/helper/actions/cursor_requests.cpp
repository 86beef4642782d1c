#include "cursor_requests.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/extensions/Xfixes.h>

#include <exception>
#include <optional>
#include <vector>

#include "cursor_names.h"
#include "cursor_owner.h"
#include "display_connection.h"
#include "helper_events.h"
#include "vorn/desktop/desktop_protocol.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

namespace {

// Far above any cursor a desktop asks for; within the largest request.
constexpr std::uint64_t kLargestCursorSide = 512;

// The calling thread's display when its server has XFixes; null (with the reply) when not.
Display* XFixesDisplay(Reply& refused) {
    Display* display = RequestDisplay(refused);
    if (display == nullptr) {
        return nullptr;
    }
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase)) {
        refused = Failed("the X server offers no XFixes; the cursors stay");
        return nullptr;
    }
    return display;
}

// The names that end a request: at least one, each a name, at most kMostCursorNames.
std::optional<std::vector<std::string>> ReadNames(UserHelpers::FieldReader& fields) {
    std::vector<std::string> names;
    while (!fields.AtEnd()) {
        const auto name = fields.Text();
        if (!name || name->empty() || name->size() > kLongestName ||
            names.size() == kMostCursorNames) {
            return std::nullopt;
        }
        names.push_back(*name);
    }
    if (fields.Failed() || names.empty()) {
        return std::nullopt;
    }
    return names;
}

// The image of a replacement: its size, hot spot and pixels.
std::optional<CursorImage> ReadImage(UserHelpers::FieldReader& fields) {
    const auto width = fields.Unsigned();
    const auto height = fields.Unsigned();
    const auto hotX = fields.Unsigned();
    const auto hotY = fields.Unsigned();
    const auto pixels = fields.Text();
    if (fields.Failed() || *width == 0 || *height == 0 || *width > kLargestCursorSide ||
        *height > kLargestCursorSide || *hotX >= *width || *hotY >= *height ||
        pixels->size() != *width * *height * 4) {
        return std::nullopt;
    }
    CursorImage image{static_cast<int>(*width),
                      static_cast<int>(*height),
                      static_cast<int>(*hotX),
                      static_cast<int>(*hotY),
                      {}};
    image.argb.reserve(pixels->size() / 4);
    for (std::size_t at = 0; at < pixels->size(); at += 4) {
        const auto byte = [&](std::size_t i) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>((*pixels)[at + i]));
        };
        image.argb.push_back(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
    }
    return image;
}

// In place of each named cursor and on the root window: every cursor that an earlier helper showed
// in place of the same names is replaced then.
bool ShowEverywhere(Display* display, const CursorImage& image,
                    const std::vector<std::string>& names) {
    const XcursorPixels pixels = ToXcursorPixels(image);
    if (!pixels) {
        return false;
    }
    const CursorMaker make = [&pixels](Display* owner) {
        return XcursorImageLoadCursor(owner, pixels.get());
    };
    OwnedCursors cursors(display);
    const bool shown =
        ShowInPlaceOf(display, cursors, make, names) && ShowOnRoot(display, cursors, make, "");
    if (shown) {
        cursors.ReleaseEarlierOwners();
    }
    return shown;
}

}  // namespace

Reply CursorRequests::Size(UserHelpers::FieldReader& fields) {
    Reply refused;
    Display* display = BareRequestDisplay(fields, refused);
    if (display == nullptr) {
        return refused;
    }
    const int size = XcursorGetDefaultSize(display);
    return size > 0 ? Done(std::to_string(size)) : Failed("the desktop names no cursor size");
}

Reply CursorRequests::Names(UserHelpers::FieldReader& fields) {
    if (!ReadWhole(fields)) {
        return BadArguments();
    }
    XConnection* connection = ThreadConnection();
    UserHelpers::FieldWriter names;
    std::size_t listed = 0;
    std::size_t leftOut = 0;
    for (const std::string& name : CursorNames(connection ? connection->Get() : nullptr)) {
        if (name.size() > kLongestName || listed == kMostCursorNames ||
            names.Size() + 4 + name.size() > kLargestValue) {
            ++leftOut;
            continue;
        }
        names.Add(name);
        ++listed;
    }
    if (leftOut > 0) {
        HELPER_LOG(Info) << leftOut << " cursor names are left out of a list of " << listed;
    }
    return Done(names.Text());
}

Reply CursorRequests::Replace(UserHelpers::FieldReader& fields) {
    const auto image = ReadImage(fields);
    const auto keep = fields.Unsigned();
    const auto names = image && keep && *keep <= 1 ? ReadNames(fields) : std::nullopt;
    if (!names) {
        return BadArguments();
    }
    Reply refused;
    Display* display = XFixesDisplay(refused);
    if (display == nullptr) {
        return refused;
    }
    keeper_.reset();  // a new replacement: a new keeper takes over
    replaced_.insert(names->begin(), names->end());
    if (!ShowEverywhere(display, *image, *names)) {
        return Failed("the cursors could not all be replaced");
    }
    if (*keep == 1) {
        try {
            keeper_ = std::make_unique<CursorKeeper>(*image, *names);
        } catch (const std::exception& error) {
            // The cursors are replaced; only their keeping against the desktop's own changes.
            HELPER_LOG(Failure) << "the replaced cursors are not kept shown: " << error.what();
        }
    }
    return Done();
}

Reply CursorRequests::Restore(UserHelpers::FieldReader& fields) {
    const auto names = ReadNames(fields);
    if (!names) {
        return BadArguments();
    }
    // First, or the keeper would show the image again in place of the cursors put back.
    keeper_.reset();
    Reply refused;
    Display* display = XFixesDisplay(refused);
    if (display == nullptr) {
        return refused;
    }
    if (!ShowThemeCursors(display, *names)) {
        return Failed("the cursors could not all be put back");
    }
    for (const std::string& name : *names) {
        replaced_.erase(name);
    }
    return Done();
}

void CursorRequests::PutBack() {
    keeper_.reset();
    if (replaced_.empty()) {
        return;
    }
    Reply refused;
    Display* display = XFixesDisplay(refused);
    const std::vector<std::string> names(replaced_.begin(), replaced_.end());
    if (display == nullptr || !ShowThemeCursors(display, names)) {
        HELPER_LOG(Failure) << "the user's cursors could not be put back as the helper ends";
        return;
    }
    replaced_.clear();
    HELPER_LOG(Info) << "the user's cursors are put back as the helper ends";
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
