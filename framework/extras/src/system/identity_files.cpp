/*
 * Derives the machine's identifier, product name and installation time from small system files.
 * ReadOsRelease supplies the text that ProductIdOf and BrandNameOf take, so those two can work on
 * any text without touching the disk. Failures come back as an empty string or 0.
 */
#include "system/identity_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>

#include "system/impl/os_facts.h"
#include "system/impl/system_file.h"

namespace Vorn {
namespace Linux {

std::string ReadMachineId(const std::string& path) {
    std::string line = ReadFirstLine(path).value_or("");
    // An unreadable file becomes an empty line and is refused here along with lines of the wrong
    // length.
    if (line.size() != 32) {
        return std::string();
    }
    for (char& c : line) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return std::string();
        }
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return line;
}

int64_t FileCreationSeconds(const std::string& path) {
    struct statx facts {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &facts) != 0) {
        return 0;
    }
    // Not every file system records a birth time, so a successful call is not enough: stx_mask
    // tells which fields were really filled in.
    if ((facts.stx_mask & STATX_BTIME) != 0) {
        return facts.stx_btime.tv_sec;
    }
    return (facts.stx_mask & STATX_MTIME) != 0 ? facts.stx_mtime.tv_sec : 0;
}

std::string ProductIdOf(const std::string& osReleaseText) {
    const auto fields = ParseOsRelease(osReleaseText);
    auto value = [&fields](const char* key) {
        auto found = fields.find(key);
        return found != fields.end() ? found->second : std::string();
    };
    const std::string id = value("ID");
    const std::string version = value("VERSION_ID");
    if (id.empty() || version.empty()) {
        // At least one part is empty here, so the sum is the other part without a stray "-". With
        // "debian" and "12" the line below gives "debian-12".
        return id + version;
    }
    return id + "-" + version;
}

std::string BrandNameOf(const std::string& osReleaseText) {
    const auto fields = ParseOsRelease(osReleaseText);
    auto found = fields.find("PRETTY_NAME");
    return found != fields.end() ? found->second : std::string();
}

std::string ReadOsRelease() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        if (auto text = ReadSystemFile(path)) {
            return *text;
        }
    }
    return std::string();
}

}  // namespace Linux
}  // namespace Vorn
