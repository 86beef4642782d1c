#pragma once

#include <string>
#include <vector>

namespace Vorn::Testing {

// One entry of an archive that a test makes.
struct ZipMakerEntry {
    std::string name;     // stored as given, "../x" and "/x" included
    std::string content;  // a folder (name ending in "/") has none
    bool isLink = false;  // a Unix symbolic link whose target is content
};

// Writes an archive with these entries, in this order; false when libzip refuses.
bool MakeZip(const std::string& path, const std::vector<ZipMakerEntry>& entries);

}  // namespace Vorn::Testing
