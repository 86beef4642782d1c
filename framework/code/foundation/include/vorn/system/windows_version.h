#pragma once

#include <cstdint>
#include <string>

namespace Vorn {
namespace Environment {

// The fields of a Windows version record that the naming rules use. Linux never has one: the
// operating-system functions of vorn/system/environment.h describe Linux in its own terms, and
// these rules stay for records that come from Windows (a peer's report, a stored record).
struct WindowsVersionRecord {
    uint32_t majorVersion = 0;
    uint32_t minorVersion = 0;
    uint32_t buildNumber = 0;
    // 1 workstation; 2 domain controller and 3 server both count as server.
    uint8_t productType = 0;
    // The service-pack text, UTF-8; appended to the name when not empty.
    std::string servicePack;
};

// "Windows 7", "Windows Server 2019", ... or "Unknown", then " " and the service pack if any.
std::string WindowsOsName(const WindowsVersionRecord& record);
// The kernel family from a platform id: "Windows 3.x", "Windows 95", "Windows 98", "Windows NT".
std::string WindowsKernelName(uint32_t platformId, uint32_t minorVersion);
// The text of a native processor architecture number: "X86", "X64", ... or "Unknown".
std::string WindowsArchitectureName(uint32_t processorArchitecture);

bool IsWindows10(const WindowsVersionRecord& record);
bool IsWindows11(const WindowsVersionRecord& record);
bool IsWindows10Build17763OrLater(const WindowsVersionRecord& record);

}  // namespace Environment
}  // namespace Vorn
