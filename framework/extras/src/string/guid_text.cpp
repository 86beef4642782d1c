/*
 * Formats the three integer fields first, then the eight bytes in order.
 */
#include "vorn/extras/string/guid_text.h"

#include "vorn/string/format.h"

namespace Vorn {

std::string GuidToString(const GUID& id) {
    const unsigned int first = id.Data1;
    const unsigned int second = id.Data2;
    const unsigned int third = id.Data3;
    std::string text = Format("{%08X-%04X-%04X-", first, second, third);
    for (int i = 0; i < 8; ++i) {
        // Splits the bytes into groups of four and twelve digits.
        if (i == 2) {
            text += '-';
        }
        Format(text, "%02X", static_cast<unsigned int>(id.Data4[i]));
    }
    text += '}';
    return text;
}

}  // namespace Vorn
