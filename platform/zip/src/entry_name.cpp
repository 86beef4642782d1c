/*
 * Decides from the text of a name alone, without looking at the disk, by checks on the whole name
 * and then a walk over its "/"-separated parts.
 */
#include "vorn/zip/entry_name.h"

#include <cctype>

namespace Vorn {
namespace Zip {

bool IsNameInside(const std::string& name) {
    if (name.empty() || name.front() == '/') {
        return false;
    }
    if (name.find('\\') != std::string::npos || name.find('\0') != std::string::npos) {
        return false;
    }
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
        return false;
    }
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = name.find('/', start);
        const std::size_t stop = end == std::string::npos ? name.size() : end;
        // Only a whole part counts: "a..b/..c" passes, while "fw/.." is refused at its second
        // part, start 3 and stop 5.
        if (name.compare(start, stop - start, "..") == 0 && stop - start == 2) {
            return false;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace Zip
}  // namespace Vorn
