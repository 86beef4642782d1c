/*
 * Builds the null-terminated pointer array that exec calls take; the pointers refer into texts,
 * which must outlive them unchanged.
 */
#include "vorn/system/exec_array.h"

namespace Vorn {

std::vector<char*> ExecArray(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (const std::string& text : texts) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace Vorn
