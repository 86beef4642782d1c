/*
 * Reads window properties in two steps: Read fetches the data under an error trap and checks its
 * type, then the public functions check the item size and copy the items out. Property owns Xlib's
 * buffer and frees it on return, once the copy is made.
 */
#include "x_properties.h"

#include "vorn/desktop/x_connection.h"

namespace Vorn {
namespace Desktop {

namespace {

// Longer properties are cut; nothing read here comes near it.
constexpr long kMaxLongs = 1 << 16;

struct Property {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned char* data = nullptr;
    ~Property() { XFree(data); }
};

bool Read(Display* display, Window window, const char* name, Atom type, Property& property) {
    unsigned long remaining = 0;
    XErrorTrap trap(display);
    // Xlib counts this length in four-byte units, so at most 65536 * 4 = 262144 bytes arrive.
    const int status = XGetWindowProperty(display, window, XInternAtom(display, name, False), 0,
                                          kMaxLongs, False, type, &property.type, &property.format,
                                          &property.count, &remaining, &property.data);
    // Finish syncs first, so an error such as a window destroyed meanwhile is known before the
    // data is used.
    return trap.Finish() == 0 && status == Success && property.data && property.type == type;
}

}  // namespace

std::vector<unsigned long> ReadCardinals(Display* display, Window window, const char* name,
                                         Atom type) {
    Property property;
    if (!Read(display, window, name, type, property) || property.format != 32) {
        return {};
    }
    // Xlib hands 32-bit items over as longs.
    const auto* items = reinterpret_cast<const unsigned long*>(property.data);
    // With 8-byte longs, 3 ids fill 24 bytes here, not 12.
    return std::vector<unsigned long>(items, items + property.count);
}

std::string ReadText(Display* display, Window window, const char* name, const char* typeName) {
    Property property;
    if (!Read(display, window, name, XInternAtom(display, typeName, False), property) ||
        property.format != 8) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(property.data), property.count);
}

}  // namespace Desktop
}  // namespace Vorn
