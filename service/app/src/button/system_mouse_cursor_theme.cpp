/*
 * Shows one laser image in place of the user's mouse cursors and later puts the user's own back.
 * Two things change together: the role values in store_, and the desktop's named cursors through
 * Vorn::Desktop. Replace saves the user's values in cached_ and in a backup file before
 * overwriting them; Restore takes them from cached_, then from the file, and otherwise falls back
 * to defaults. Whether the laser is installed is read from the store each time, by looking for its
 * path in the values, so this also works after a restart. The class has no lock, so its calls must
 * not overlap.
 */
#include "button/system_mouse_cursor_theme.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "button/button_log.h"
#include "button/cur_file.h"
#include "button/program_folder.h"
#include "libs/common/json_text/json_nesting.h"
#include "vorn/desktop/cursors.h"
#include "vorn/foundation/exception.h"
#include "vorn/process/plain_file.h"

namespace system_mouse_cursor {

namespace {

// The backup holds the 17 roles with a cursor path each; a larger file is none of ours.
constexpr std::size_t kMaxBackupSize = 256 * 1024;

}  // namespace

SystemMouseCursorTheme::SystemMouseCursorTheme(std::string programFolder,
                                               std::unique_ptr<CursorStore> store)
    : programFolder_(std::move(programFolder)), store_(std::move(store)) {
    // Every role gets the same file. IsUsingCursor later searches for this very path, so the
    // stored value must contain it unchanged.
    const std::string laser = GetTransparentCursorPath();
    for (const std::string& role : CursorRoles()) {
        laser_[role] = laser;
    }
}

SystemMouseCursorTheme::SystemMouseCursorTheme()
    : SystemMouseCursorTheme(libs::button::ProgramFolderFromApplication(),
                             std::make_unique<RegistryCursorStore>()) {}

SystemMouseCursorTheme::~SystemMouseCursorTheme() = default;

std::string SystemMouseCursorTheme::GetTransparentCursorPath() const {
    const std::string path = (std::filesystem::path(programFolder_) / "laser_cursor.cur").string();
    BUTTON_LOG(1) << "cursor path of vellix is:\"" << path << "\"";
    return path;
}

std::string SystemMouseCursorTheme::GetCursorBackupPath() const {
    const std::string path =
        (std::filesystem::path(programFolder_) / "cursor_backup.json").string();
    BUTTON_LOG(1) << "cursor backup file path is: \"" << path << "\"";
    return path;
}

bool SystemMouseCursorTheme::Replace() {
    std::string problem;
    // Loaded before the store is touched, so an unusable image leaves the user's cursors as they
    // are.
    const auto image =
        LoadCurFile(GetTransparentCursorPath(), Vorn::Desktop::CursorSize(), problem);
    if (!image) {
        BUTTON_LOG(3) << "the laser cursor cannot be used (" << problem
                      << "); the user's cursors stay";
        return false;
    }
    // A failed backup does not stop the replacement: Backup fills cached_ before it writes the
    // file, so Restore can still bring the set back during this run.
    if (!Backup()) {
        BUTTON_LOG(3) << "Failed to backup user cursor";
    }
    if (!SetResources(laser_)) {
        return false;
    }
    // The names are remembered before the desktop is asked, so that Restore covers them even if
    // ReplaceCursors fails. The store holds the laser by then, so Restore will not take its early
    // exit.
    const std::vector<std::string> names = Vorn::Desktop::CursorNames();
    shownNames_.insert(names.begin(), names.end());
    // Kept shown over what programs load later, until Restore.
    if (!Vorn::Desktop::ReplaceCursors(*image, names, true)) {
        BUTTON_LOG(2) << "the desktop's cursors could not be replaced";
        return false;
    }
    return true;
}

// Having nothing to restore counts as success. The store is put back first; if that fails,
// shownNames_ is kept, so a later call can still cover those names.
bool SystemMouseCursorTheme::Restore() {
    if (!IsUsingCursor(GetTransparentCursorPath())) {
        BUTTON_LOG(2) << "Try to restore but nothing need to be restore.";
        return true;
    }
    if (!cached_) {
        cached_ = ReadBackupFile();
    }
    CursorConfig target;
    if (cached_) {
        target = *cached_;
    } else {
        // Nothing tells what the user had: the roles that show the laser get the default cursor.
        BUTTON_LOG(2) << "no saved user cursors; the laser cursor's roles get the default";
        const std::string laser = GetTransparentCursorPath();
        for (const auto& role : GetCurrentConfig()) {
            // Only roles whose value contains the laser's path enter the target. The others are
            // missing from the map, and SetResources leaves them alone.
            if (role.second.find(laser) != std::string::npos) {
                target[role.first] = "";
            }
        }
    }
    if (!SetResources(target)) {
        return false;
    }
    // The names the laser went to in this run, also those the user's theme has given up since.
    std::set<std::string> names = shownNames_;
    // If the laser was shown for a and b and the theme now has b and c, then a, b and c are
    // restored. After a restart shownNames_ is empty and the current names alone are used.
    for (const std::string& name : Vorn::Desktop::CursorNames()) {
        names.insert(name);
    }
    shownNames_.clear();
    if (!Vorn::Desktop::RestoreCursors(std::vector<std::string>(names.begin(), names.end()))) {
        BUTTON_LOG(2) << "the desktop's cursors could not be put back";
        return false;
    }
    return true;
}

CursorConfig SystemMouseCursorTheme::GetCurrentConfig() {
    CursorConfig current;
    for (const std::string& role : CursorRoles()) {
        current[role] = store_->Get(role);
    }
    return current;
}

// Looks for the path anywhere in the value, so text around it does not hide a match. An empty path
// would be found in every value.
bool SystemMouseCursorTheme::IsUsingCursor(const std::string& path) {
    for (const auto& role : GetCurrentConfig()) {
        if (role.second.find(path) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool SystemMouseCursorTheme::Backup() {
    if (IsUsingCursor(GetTransparentCursorPath())) {
        // The laser set is in already (a second Replace, or one before a restart): what was saved
        // before is the user's, and stays.
        if (!cached_) {
            // May leave cached_ empty when there is no usable file. The result is still true, and
            // Restore then falls back to the default cursors.
            cached_ = ReadBackupFile();
        }
        return true;
    }
    const CursorConfig current = GetCurrentConfig();
    // A set equal to the cached one is not written again; the first call in a run has no cache and
    // does write.
    const bool changed = !cached_ || *cached_ != current;
    cached_ = current;
    return changed ? SaveCachedConfigToFile() : true;
}

// Writes a temporary file beside the backup and renames it over the old one. The rename replaces
// the file in one step, so a write that fails halfway leaves the earlier backup whole.
bool SystemMouseCursorTheme::SaveCachedConfigToFile() {
    const std::string path = GetCursorBackupPath();
    const std::string temporary = path + ".tmp";
    nlohmann::json cursors = nlohmann::json::object();
    for (const auto& role : cached_ ? *cached_ : CursorConfig{}) {
        cursors[role.first] = role.second;
    }
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            BUTTON_LOG(3) << "Failed to open file: \"" << temporary << "\"";
            return false;
        }
        // With `replace`, bytes that are not valid UTF-8 become replacement characters; the
        // default handler would throw on them.
        out << nlohmann::json{{"cursors", cursors}}.dump(-1, ' ', false,
                                                         nlohmann::json::error_handler_t::replace);
        // Pushes the buffered text out before the check, so that an error such as a full disk
        // shows in the stream's state. The block's end then closes the file before it is renamed.
        out.flush();
        if (!out) {
            BUTTON_LOG(3) << "failed to write current cursor config to backup file.";
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        BUTTON_LOG(3) << "failed to write current cursor config to backup file.";
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<CursorConfig> SystemMouseCursorTheme::ReadBackupFile() {
    const std::string path = GetCursorBackupPath();
    std::string text;
    const Vorn::Processes::PlainFileRead outcome =
        Vorn::Processes::ReadPlainFile(path, kMaxBackupSize, text);
    if (outcome == Vorn::Processes::PlainFileRead::Missing) {
        BUTTON_LOG(2) << "no cursor backup at \"" << path << "\"";
        return std::nullopt;
    }
    std::string problem =
        "not a plain file of at most " + std::to_string(kMaxBackupSize) + " bytes";
    // Stays null when the file could not be read. The member loop is then skipped, config stays
    // empty, and the size check below rejects it with the problem text set above.
    nlohmann::json document;
    if (outcome == Vorn::Processes::PlainFileRead::Read) {
        problem = "members missing or not texts";
        document = libs::common::json_text::ParseOutsideJson(text, problem);
    }
    CursorConfig config;
    if (document.is_object() && document.contains("cursors") && document["cursors"].is_object()) {
        for (const std::string& role : CursorRoles()) {
            const auto value = document["cursors"].find(role);
            if (value == document["cursors"].end() || !value->is_string()) {
                break;
            }
            config[role] = value->get<std::string>();
        }
    }
    // All roles or none: the loop stops at the first missing or non-text role, so if the fifth is
    // missing, config holds four and is rejected. Restoring such a part would leave the laser in
    // the remaining roles.
    if (config.size() != CursorRoles().size()) {
        BUTTON_LOG(3) << "the cursor backup \"" << path << "\" is damaged (" << problem
                      << "); it is not used";
        return std::nullopt;
    }
    return config;
}

// Writes the roles in the map's order and undoes them on failure. If the third write throws, the
// first two get their earlier values back; the third is not in `written`, as it is entered only
// after its write succeeded.
bool SystemMouseCursorTheme::SetResources(const CursorConfig& config) {
    CursorConfig written;  // role -> the value it had before
    for (const auto& role : config) {
        const std::string before = store_->Get(role.first);
        try {
            store_->Set(role.first, role.second);
            written[role.first] = before;
        } catch (const Vorn::FrameworkException& error) {
            BUTTON_LOG(3) << "failed to save something to the registry. (" << role.first << ": "
                          << error.what() << ")";
            for (const auto& undo : written) {
                try {
                    store_->Set(undo.first, undo.second);
                } catch (const Vorn::FrameworkException&) {
                    // One role that cannot be put back does not keep the remaining ones from being
                    // tried.
                    BUTTON_LOG(3) << "the cursor " << undo.first << " could not be put back";
                }
            }
            return false;
        }
    }
    return true;
}

}  // namespace system_mouse_cursor
