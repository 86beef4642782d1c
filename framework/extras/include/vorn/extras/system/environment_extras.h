#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Vorn {
namespace Environment {

// Replaces each reference (a name between two "%" signs) by what lookup gives for the name. Names
// are taken from the given text, pair by pair, so a value that holds "%" is never expanded again;
// a name that occurs several times is replaced everywhere. A "%" left without a partner stays as
// it is. Nothing when lookup throws.
std::optional<std::string> ExpandVariables(
    const std::string& text, const std::function<std::string(const std::string&)>& lookup);
// ExpandVariables with the process's environment (Vorn::Environment::GetEnv); nothing when a
// referenced variable is not set.
std::optional<std::string> ExpandEnv(const std::string& text);
// The same with the environment of the user of the first active session (GetUserEnv).
std::optional<std::string> ExpandUserEnv(const std::string& text);

// APPDATA of the process (XDG_CONFIG_HOME, else ~/.config); throws Vorn::NotFoundException when
// it cannot be found.
std::string GetAppDataPath();
// APPDATA of the user of the first active session, else GetAppDataPath().
std::string GetUserAppDataPath();
// PROGRAMDATA of the process (/var/lib unless set).
std::string GetProgramDataPath();
// The folder of the running executable, without a trailing separator; read once.
std::string GetExecutableDir();

// When the system was installed, in 100-nanosecond units since 1970 (whole seconds): the birth
// time of /etc/machine-id, which the installation writes, else its modification time; 0 when it
// cannot be read.
int64_t GetInstallDate();
// The distribution and its version from /etc/os-release, ID and VERSION_ID joined by "-"
// ("debian-12"); the one that is there when the other is missing; empty without both.
std::string GetProductId();
// The machine's identifier of /etc/machine-id: 32 lower-case hexadecimal digits; empty when it
// is missing or malformed.
std::string GetMachineId();
// The system's name for people, PRETTY_NAME of /etc/os-release; empty when it has none.
std::string GetOsBrandName();

// Sets a variable of the process. Throws Vorn::SystemException ("cannot set environment
// variable: " and the name, with the errno value as its code) when the system refuses the name
// (empty, or holding "="). Like setenv(3), not to be called while other threads read the
// environment.
void SetEnv(const std::string& name, const std::string& value);

}  // namespace Environment
}  // namespace Vorn
