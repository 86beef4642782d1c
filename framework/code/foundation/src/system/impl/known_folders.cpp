/*
 * Maps a Windows known-folder id to a Linux path through one table. A matching row leads either to
 * LookupVariable or to the user's user-dirs.dirs file, with a default below the home folder. Both
 * ways rest on the block and the account callback passed in, so the result belongs to the user
 * those describe. The resulting folder is not checked for existence.
 */
#include "system/impl/known_folders.h"

#include <sstream>

#include "system/impl/system_file.h"
#include "vorn/string/string_util.h"

namespace Vorn {
namespace Linux {
namespace {

// A row without a variable must have both other columns, because ResolveKnownFolder uses them
// without a null test.
struct KnownFolder {
    const char* id;
    // One of the two is set: an XDG user folder key and its default below the home folder, or a
    // Windows variable that the environment lookup answers.
    const char* userDirKey;
    const char* defaultBelowHome;
    const char* variable;
};

constexpr KnownFolder kKnownFolders[] = {
    {"B4BFCC3A-DB2C-424C-B029-7FE99A87C641", "XDG_DESKTOP_DIR", "Desktop", nullptr},
    {"FDD39AD0-238F-46AF-ADB4-6C85480369C7", "XDG_DOCUMENTS_DIR", "Documents", nullptr},
    {"374DE290-123F-4565-9164-39C4925E467B", "XDG_DOWNLOAD_DIR", "Downloads", nullptr},
    {"4BD8D571-6D19-48D3-BE97-422220080E43", "XDG_MUSIC_DIR", "Music", nullptr},
    {"33E28130-4E1E-4676-835A-98395C3BC3BB", "XDG_PICTURES_DIR", "Pictures", nullptr},
    {"18989B1D-99B5-455B-841C-AB7C74E4DDFC", "XDG_VIDEOS_DIR", "Videos", nullptr},
    {"A63293E8-664E-48DB-A079-DF759E0509F7", "XDG_TEMPLATES_DIR", "Templates", nullptr},
    {"DFDF76A2-C82A-4D63-906A-5644AC457385", "XDG_PUBLICSHARE_DIR", "Public", nullptr},
    {"5E6C858F-0E22-4760-9AFE-EA3317B67173", nullptr, nullptr, "USERPROFILE"},
    {"3EB685DB-65F9-4CF6-A03A-E3EF65729F3D", nullptr, nullptr, "APPDATA"},
    {"F1B32785-6FBA-4FCF-9D55-7B8E7F157091", nullptr, nullptr, "LOCALAPPDATA"},
    {"62AB5D82-FDC1-4DC3-A9DD-070D1D495D97", nullptr, nullptr, "PROGRAMDATA"},
};

// Braces come off only as a pair; an id with just one of them stays as it is and matches no row.
std::string WithoutBraces(const std::string& id) {
    if (id.size() >= 2 && id.front() == '{' && id.back() == '}') {
        return id.substr(1, id.size() - 2);
    }
    return id;
}

// A lone quote mark has size 1 and is kept, since it cannot be both the opening and the closing
// one.
std::string Unquote(const std::string& value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

std::string UserDirsFile(const EnvironmentBlock& block, const std::string& home) {
    auto config = block.Find("XDG_CONFIG_HOME");
    if (config && !config->empty() && config->front() == '/') {
        return *config + "/user-dirs.dirs";
    }
    return home + "/.config/user-dirs.dirs";
}

}  // namespace

std::optional<std::string> ParseUserDir(const std::string& userDirsText, const std::string& key,
                                        const std::string& home) {
    std::istringstream lines(userDirsText);
    std::string line;
    std::optional<std::string> found;
    while (std::getline(lines, line)) {
        // Comparing the key together with its '=' keeps a longer key with the same start from
        // matching. Commented-out lines fail the test too.
        if (line.compare(0, key.size() + 1, key + "=") != 0) {
            continue;
        }
        std::string value = Unquote(line.substr(key.size() + 1));
        // The test on the sixth character keeps "$HOMEDIR/x" from being read as $HOME. With home
        // "/home/u", "$HOME/Desktop" becomes "/home/u/Desktop".
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
            found = home + value.substr(5);
        } else if (!value.empty() && value.front() == '/') {
            found = value;
        }
    }
    // The loop does not stop at a hit, so the last usable line wins; a later line with an unusable
    // value leaves the earlier result in place.
    return found;
}

std::optional<std::string> ResolveKnownFolder(const std::string& folderId,
                                              const EnvironmentBlock& block,
                                              const AccountHome& accountHome) {
    const std::string id = WithoutBraces(folderId);
    for (const auto& folder : kKnownFolders) {
        if (!EqualsIgnoreCase(id, folder.id)) {
            continue;
        }
        if (folder.variable) {
            return LookupVariable(folder.variable, block, accountHome);
        }
        // Asking for USERPROFILE and not HOME lets a USERPROFILE set in the block move these
        // folders as well.
        auto home = LookupVariable("USERPROFILE", block, accountHome);
        if (!home) {
            return std::nullopt;
        }
        auto userDirs = ReadSystemFile(UserDirsFile(block, *home), 64 * 1024);
        // A file that cannot be read counts as empty text, so the default name below the home
        // folder is used.
        auto configured = ParseUserDir(userDirs.value_or(""), folder.userDirKey, *home);
        return configured ? *configured : *home + "/" + folder.defaultBelowHome;
    }
    return std::nullopt;
}

}  // namespace Linux
}  // namespace Vorn
