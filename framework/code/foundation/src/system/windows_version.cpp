/*
 * Turns the numbers in a Windows version record into display names and answers a few version
 * tests. WindowsOsName goes through BaseName, which picks a helper by major version; the helper
 * then decides by minor version, build number or product type. Numbers outside the tables give
 * "Unknown" rather than an error. The functions share no state and can be called in any order.
 */
#include "vorn/system/windows_version.h"

namespace Vorn {
namespace Environment {
namespace {

constexpr uint8_t kWorkstation = 1;

std::string NameOfVersion10(const WindowsVersionRecord& record, bool workstation) {
    if (workstation) {
        // Windows 11 still reports version 10.0, so only the build tells them apart: 22631 gives
        // Windows 11, 19045 gives Windows 10.
        return record.buildNumber >= 22000 ? "Windows 11" : "Windows 10";
    }
    // Server thresholds are tested from the newest down, so each build stops at the highest one it
    // reaches: 20348 is 2022, 17763 is 2019 and 14393 is 2016.
    if (record.buildNumber >= 20348) {
        return "Windows Server 2022";
    }
    return record.buildNumber >= 17763 ? "Windows Server 2019" : "Windows Server 2016";
}

std::string NameOfVersion6(uint32_t minor, bool workstation) {
    switch (minor) {
        case 0:
            return workstation ? "Windows Vista" : "Windows Server 2008";
        case 1:
            return workstation ? "Windows 7" : "Windows Server 2008 R2";
        case 2:
            return workstation ? "Windows 8" : "Windows Server 2012";
        case 3:
            return workstation ? "Windows 8.1" : "Windows Server 2012 R2";
        default:
            return "Unknown";
    }
}

std::string NameOfVersion5(uint32_t minor) {
    switch (minor) {
        case 0:
            return "Windows 2000";
        case 1:
            return "Windows XP";
        case 2:
            return "Windows Server 2003/Windows Server 2003 R2";
        default:
            return "Unknown";
    }
}

std::string BaseName(const WindowsVersionRecord& record) {
    const bool workstation = record.productType == kWorkstation;
    switch (record.majorVersion) {
        case 5:
            return NameOfVersion5(record.minorVersion);
        case 6:
            return NameOfVersion6(record.minorVersion, workstation);
        case 10:
            return record.minorVersion == 0 ? NameOfVersion10(record, workstation) : "Unknown";
        default:
            return "Unknown";
    }
}

}  // namespace

std::string WindowsOsName(const WindowsVersionRecord& record) {
    std::string name = BaseName(record);
    // Appended to whatever BaseName returned, "Unknown" included. An empty service pack adds no
    // trailing space.
    if (!record.servicePack.empty()) {
        name += " " + record.servicePack;
    }
    return name;
}

std::string WindowsKernelName(uint32_t platformId, uint32_t minorVersion) {
    switch (platformId) {
        case 0:
            return "Windows 3.x";
        case 1:
            return minorVersion == 0 ? "Windows 95" : "Windows 98";
        case 2:
            return "Windows NT";
        default:
            return "Unknown";
    }
}

std::string WindowsArchitectureName(uint32_t processorArchitecture) {
    switch (processorArchitecture) {
        case 0:
            return "X86";
        case 1:
            return "MIPS";
        case 2:
            return "ALPHA";
        case 3:
            return "PPC";
        case 5:
            return "ARM";
        case 6:
            return "IA64";
        case 9:
            return "X64";
        case 10:
            return "IA64/32";
        default:
            return "Unknown";
    }
}

// Looks at the major version alone, so it also holds for servers and for Windows 11 builds.
bool IsWindows10(const WindowsVersionRecord& record) {
    return record.majorVersion == 10;
}

bool IsWindows11(const WindowsVersionRecord& record) {
    // The same boundary as the 22000 in NameOfVersion10; the two must change together.
    return record.majorVersion == 10 && record.buildNumber > 21999;
}

bool IsWindows10Build17763OrLater(const WindowsVersionRecord& record) {
    return record.majorVersion == 10 && record.buildNumber > 17762;
}

}  // namespace Environment
}  // namespace Vorn
