#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "button/cursor_roles.h"
#include "button/cursor_store.h"

namespace system_mouse_cursor {

// The 17 cursor roles, each with the value text the user's set holds for it.
using CursorConfig = std::map<std::string, std::string>;

// Swaps the user's cursor set for the laser cursor and back. The set is kept in a CursorStore
// (the user's "Control Panel\Cursors"), which the desktop's named cursors follow; the user's own
// set is saved in cursor_backup.json of the program folder before it is replaced, so that it comes
// back also after the service was restarted in between.
class SystemMouseCursorTheme {
public:
    // The program folder holds laser_cursor.cur and cursor_backup.json.
    SystemMouseCursorTheme(std::string programFolder, std::unique_ptr<CursorStore> store);
    // The program folder from application.dir, the user's registry key.
    SystemMouseCursorTheme();
    ~SystemMouseCursorTheme();

    // Saves the user's set (unless the laser set is in already), then installs the laser cursor
    // for every role and has the desktop helper show it, at the desktop's cursor size, also over
    // windows opened and cursors loaded later, until Restore (or the helper's end, which puts the
    // user's cursors back itself). A laser cursor file that is missing or cannot be read is
    // refused before anything changes. True when everything was installed.
    bool Replace();
    // Puts the user's saved set back (from memory, else from the backup file) when the laser
    // cursor is installed, and the desktop's cursors back to the user's theme.
    bool Restore();

    CursorConfig GetCurrentConfig();
    // Whether some role's current value contains the path.
    bool IsUsingCursor(const std::string& path);
    // Caches the current set and saves it when it changed; the laser set is never taken for the
    // user's.
    bool Backup();
    bool SaveCachedConfigToFile();
    // Writes every role of the map; when a write fails, the roles written before get their
    // earlier values back and false is returned.
    bool SetResources(const CursorConfig& config);

    std::string GetTransparentCursorPath() const;
    std::string GetCursorBackupPath() const;

private:
    std::optional<CursorConfig> ReadBackupFile();

    std::string programFolder_;
    std::unique_ptr<CursorStore> store_;
    std::optional<CursorConfig> cached_;  // the user's set, once known
    CursorConfig laser_;
    // The desktop's cursor names the laser was shown in place of, until they are put back.
    std::set<std::string> shownNames_;
};

}  // namespace system_mouse_cursor
