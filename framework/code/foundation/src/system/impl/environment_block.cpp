/*
 * Holds a snapshot of NAME=value strings, searches it by name, and derives Windows variables from
 * their Linux counterparts. The factories only split the entries; Find is what passes over
 * malformed ones. LookupVariable asks the block first and derives second, so a variable that is
 * set, even to an empty value, beats the derived one. The derivation searches the same block again
 * for HOME, TMPDIR and the XDG variables.
 */
#include "system/impl/environment_block.h"

#include <unistd.h>

#include "vorn/string/string_util.h"

extern char** environ;

namespace Vorn {
namespace Linux {
namespace {

// XDG base folders count only when absolute, as the XDG rules say.
std::optional<std::string> AbsoluteVariable(const EnvironmentBlock& block, const char* name) {
    auto value = block.Find(name);
    if (value && !value->empty() && value->front() == '/') {
        return value;
    }
    return std::nullopt;
}

// The callback is asked when HOME is missing, empty or relative. Its answer is not checked, and an
// empty one means that no home is known.
std::string HomeFolder(const EnvironmentBlock& block, const AccountHome& accountHome) {
    auto home = AbsoluteVariable(block, "HOME");
    return home ? *home : accountHome();
}

}  // namespace

EnvironmentBlock EnvironmentBlock::FromProcess() {
    std::vector<std::string> entries;
    // environ itself can be null, for example after clearenv(), so it is tested before the entry
    // it points to.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    return EnvironmentBlock(std::move(entries));
}

EnvironmentBlock EnvironmentBlock::FromNulSeparated(const std::string& block) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    // Two NULs in a row give an empty piece, which is skipped: "A=1", NUL, NUL, "B=2" yields two
    // entries. A last piece without a NUL runs to the end of the block.
    while (start < block.size()) {
        std::size_t end = block.find('\0', start);
        if (end == std::string::npos) {
            end = block.size();
        }
        if (end > start) {
            entries.push_back(block.substr(start, end - start));
        }
        start = end + 1;
    }
    return EnvironmentBlock(std::move(entries));
}

std::optional<std::string> EnvironmentBlock::Find(const std::string& name) const {
    // An entry's name ends at its first '=', so a name containing one can never match; an empty
    // name would match an entry that starts with '='.
    if (name.empty() || name.find('=') != std::string::npos) {
        return std::nullopt;
    }
    std::optional<std::string> caseInsensitiveMatch;
    for (const auto& entry : entries_) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos || equals != name.size()) {
            continue;
        }
        const std::string entryName = entry.substr(0, equals);
        if (entryName == name) {
            return entry.substr(equals + 1);
        }
        // The first match that differs in case is only remembered, because an exact one may still
        // follow: looking for "Path" in "PATH=a", "Path=b" gives "b".
        if (!caseInsensitiveMatch && EqualsIgnoreCase(entryName, name)) {
            caseInsensitiveMatch = entry.substr(equals + 1);
        }
    }
    return caseInsensitiveMatch;
}

std::optional<std::string> DeriveWindowsVariable(const std::string& name,
                                                 const EnvironmentBlock& block,
                                                 const AccountHome& accountHome) {
    if (EqualsIgnoreCase(name, "PROGRAMDATA") || EqualsIgnoreCase(name, "ALLUSERSPROFILE")) {
        return std::string("/var/lib");
    }
    if (EqualsIgnoreCase(name, "TEMP") || EqualsIgnoreCase(name, "TMP")) {
        auto temp = AbsoluteVariable(block, "TMPDIR");
        return temp ? *temp : std::string("/tmp");
    }
    const bool needsHome = EqualsIgnoreCase(name, "USERPROFILE") ||
                           EqualsIgnoreCase(name, "APPDATA") ||
                           EqualsIgnoreCase(name, "LOCALAPPDATA");
    if (!needsHome) {
        return std::nullopt;
    }
    const std::string home = HomeFolder(block, accountHome);
    if (EqualsIgnoreCase(name, "USERPROFILE")) {
        return home.empty() ? std::nullopt : std::optional<std::string>(home);
    }
    if (EqualsIgnoreCase(name, "APPDATA")) {
        auto config = AbsoluteVariable(block, "XDG_CONFIG_HOME");
        // An absolute XDG folder is enough without a home; only when both are missing is there no
        // answer.
        if (config || !home.empty()) {
            return config ? *config : home + "/.config";
        }
        return std::nullopt;
    }
    if (EqualsIgnoreCase(name, "LOCALAPPDATA")) {
        auto data = AbsoluteVariable(block, "XDG_DATA_HOME");
        if (data || !home.empty()) {
            return data ? *data : home + "/.local/share";
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> LookupVariable(const std::string& name, const EnvironmentBlock& block,
                                          const AccountHome& accountHome) {
    if (auto value = block.Find(name)) {
        return value;
    }
    return DeriveWindowsVariable(name, block, accountHome);
}

}  // namespace Linux
}  // namespace Vorn
