#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vorn/system/version.h"
#include "vorn/system/win_token.h"

namespace Vorn {
namespace Environment {

// Environment variables. Names compare without regard to letter case, as on Windows ("appdata"
// finds APPDATA), an exact match first. The Windows variables USERPROFILE, APPDATA, LOCALAPPDATA,
// PROGRAMDATA, ALLUSERSPROFILE, TEMP and TMP answer from their Linux counterparts (the home folder,
// the XDG base folders, /var/lib, TMPDIR) when they are not set.
// Throws Vorn::NotFoundException with the name as message when the variable does not exist.
std::string GetEnv(const std::string& name);
// The value, or defaultValue when it cannot be read.
std::string GetEnv(const std::string& name, const std::string& defaultValue);
// True when the variable exists, also when its value is empty.
bool HasEnv(const std::string& name);

// A variable of the desktop's user (FindDesktopSession), for a process that runs under another
// account (a service): read from that user's session environment, the Windows variables derived
// from that user's home folder when not set there. Values of any length are read whole.
// Throws Vorn::NotFoundException with the name as message when nobody is logged on or the user has
// no such variable.
std::string GetUserEnv(const std::string& name);
std::string GetUserEnv(const std::string& name, const std::string& defaultValue);

// Keeps this process's environment as it is now, once; later calls keep the first. A program's main
// calls it first, before it points variables of a library at files of its own (the sound client's
// cookie, the X authority's copy): a program that runs inside the desktop's session then still
// hands the session's own values to the session's programs and to GetUserEnv.
void KeepStartingEnvironment();
// The environment as KeepStartingEnvironment kept it, as "NAME=value" entries; as it is now when
// nothing was kept.
std::vector<std::string> StartingEnvironment();

// USERPROFILE: the home folder. Throws like GetEnv.
std::string GetHomeDir();
// The account name of the calling thread's effective user; empty when it has none.
std::string GetUserName();
// The folder of a Windows known-folder id, given as its text ("{B4BFCC3A-DB2C-424C-B029-
// 7FE99A87C641}", braces and letter case optional), for the token's user, or for the calling user
// when the pointer is empty: the XDG user folders (Desktop, Documents, Downloads, Music, Pictures,
// Videos, Templates, Public), the profile and the application-data folders. Empty for an id this
// system has no folder for, or a user without a home folder.
std::string GetKnownFolderPath(const std::string& folderId, const std::shared_ptr<WinToken>& token);
// The user's Desktop folder (XDG_DESKTOP_DIR, else ~/Desktop); empty when there is no home folder.
std::string GetDesktopPath();

// The running executable's full path, read once.
std::string GetExecutablePath();
// The file and product version of the running executable's version note, read once; 0.0.0.0 when
// it has none.
Version GetApplicationVersion();
Version GetApplicationProductVersion();
uint32_t GetCurrentProcessId();
// The login session of the process (its audit session id, which logind also names sessions by);
// 0 for a process outside every login session, as a system service is.
uint32_t GetCurrentSessionId();
// Logical processors online.
uint32_t GetProcessorCount();
// Processor cores; 0 when the topology cannot be read.
uint32_t GetPhysicalCoreCount();

// The operating system, described in Linux's own terms:
// the distribution's name ("Debian GNU/Linux"), else the kernel's, else "Unknown";
std::string GetOsName();
// the kernel ("Linux"); throws Vorn::SystemException "Cannot get OS version information" when the
// kernel does not say;
std::string GetKernelName();
// the distribution's variant ("Server Edition"); empty when it has none;
std::string GetEditionId();
// the distribution's version ("12 (bookworm)"); empty when it has none;
std::string GetDisplayVersion();
// the fourth number of the kernel version, the distribution's kernel revision ("18" of
// "6.1.0-18-amd64"); 0 when there is none;
uint32_t GetUbr();
// the kernel version's four numbers ("6.1.0-18-amd64" gives 6.1.0.18), read once;
Version GetOsVersion();
// the name, and the edition after a blank when there is one;
std::string GetProductName();
// the architecture: "X64", "X86", "ARM64", "ARM", ... (uname's text, upper-cased, for others);
std::string GetOsArchitecture();
// one line: product name, blank, display version and "-" when there is one, the kernel version's
// four numbers, "-", architecture;
std::string GetFullName();

// Windows version tests; false on Linux, which is never Windows.
bool IsWindows10();
bool IsWindows11();
bool IsWindows10Build17763OrLater();

// The MAC text of a representative physical adapter, with ":" between the bytes;
// "00:00:00:00:00:00" when there is none. Every call lists the adapters anew.
std::string GetMacAddress();

}  // namespace Environment
}  // namespace Vorn
