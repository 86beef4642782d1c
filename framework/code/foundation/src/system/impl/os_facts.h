#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace Vorn {
namespace Linux {

// What Linux says about itself: uname and the os-release file.
struct OsFacts {
    std::string kernelName;                        // uname sysname, "Linux"
    std::string kernelRelease;                     // uname release, for example "6.1.0-18-amd64"
    std::string machine;                           // uname machine, for example "x86_64"
    std::map<std::string, std::string> osRelease;  // NAME, VERSION, VARIANT, ...
};

// KEY=value lines of os-release(5); values may be quoted with " or ' and use backslash escapes
// inside double quotes. Comments, blank lines and malformed lines are skipped.
std::map<std::string, std::string> ParseOsRelease(const std::string& text);

// The four numbers of a kernel release: major.minor.patch from its dotted start and, when a "-"
// follows with digits, the distribution's revision ("6.1.0-18-amd64" gives 6, 1, 0, 18). Missing
// or oversized parts are 0.
std::array<uint32_t, 4> ParseKernelRelease(const std::string& release);

// The distribution's name (os-release NAME, else the kernel name, else "Unknown").
std::string LinuxOsName(const OsFacts& facts);
// os-release VARIANT, the edition of a distribution; empty when it has none.
std::string LinuxEditionId(const OsFacts& facts);
// os-release VERSION, else VERSION_ID; empty when neither is there.
std::string LinuxDisplayVersion(const OsFacts& facts);
// The name, and the edition after a blank when there is one.
std::string LinuxProductName(const OsFacts& facts);
// The architecture as the framework writes it ("X64", "X86", "ARM64", ...); an unlisted machine
// keeps uname's text, upper-cased; nothing at all gives "Unknown".
std::string LinuxArchitecture(const std::string& machine);
// Product name, blank, display version and "-" when there is one, the kernel version's four
// numbers, "-", architecture: "Debian GNU/Linux 12 (bookworm)-6.1.0.18-X64".
std::string LinuxFullName(const OsFacts& facts);

// Reads uname and the first os-release file that exists (/etc/os-release, /usr/lib/os-release).
// kernelName stays empty when uname fails.
OsFacts ReadOsFacts(const std::string& etcOsRelease = "/etc/os-release",
                    const std::string& libOsRelease = "/usr/lib/os-release");

}  // namespace Linux
}  // namespace Vorn
