#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Vorn {
namespace Linux {

// A set of NAME=value entries looked up the way Windows looks up its variables: a name matches
// without regard to letter case. An exact match wins over one that differs in case only.
class EnvironmentBlock {
public:
    explicit EnvironmentBlock(std::vector<std::string> entries) : entries_(std::move(entries)) {}

    // A copy of this process's environment.
    static EnvironmentBlock FromProcess();
    // The NUL-separated form of /proc/<pid>/environ.
    static EnvironmentBlock FromNulSeparated(const std::string& block);

    std::optional<std::string> Find(const std::string& name) const;

private:
    std::vector<std::string> entries_;
};

// Gives the home folder of the account in question; asked only when a derived value needs it and
// HOME does not say, since the password database may be slow to answer.
using AccountHome = std::function<std::string()>;

// The value of a Windows variable that Linux does not set, derived from its Linux counterpart:
// USERPROFILE from HOME (else the account's home folder), APPDATA from XDG_CONFIG_HOME (else
// ~/.config), LOCALAPPDATA from XDG_DATA_HOME (else ~/.local/share), PROGRAMDATA and
// ALLUSERSPROFILE as /var/lib, TEMP and TMP from TMPDIR (else /tmp). Names compare without regard
// to case; other names give nothing.
std::optional<std::string> DeriveWindowsVariable(const std::string& name,
                                                 const EnvironmentBlock& block,
                                                 const AccountHome& accountHome);

// A variable of the block, else its derived value.
std::optional<std::string> LookupVariable(const std::string& name, const EnvironmentBlock& block,
                                          const AccountHome& accountHome);

}  // namespace Linux
}  // namespace Vorn
