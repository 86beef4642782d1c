#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "libs/common/utils/desktop_applications.h"
#include "vorn/process/session_user.h"

namespace libs::common::utils {

// What one mimeapps.list file says about the applications of MIME types: each group maps a type
// to desktop file ids, in the file's order.
struct MimeAppsList {
    using Associations = std::map<std::string, std::vector<std::string>>;
    // A desktop's own file (<desktop>-mimeapps.list): it may only name default applications.
    bool desktopSpecific = false;
    Associations defaults;  // [Default Applications]
    Associations added;     // [Added Associations]
    Associations removed;   // [Removed Associations]
};

// The mimeapps.list files of a user in the order they are asked: in XDG_CONFIG_HOME, then in each
// of XDG_CONFIG_DIRS, then (an older place) in each application folder; in each folder the files
// of the desktops named by XDG_CURRENT_DESKTOP (lower-case, "<desktop>-mimeapps.list") before
// mimeapps.list. The files are read with the user's rights; those that are missing, that the user
// may not read, that are not regular files or are larger than 256 KiB are left out.
std::vector<MimeAppsList> ReadMimeAppsLists(const Vorn::Processes::SessionUser& user,
                                            const std::vector<std::string>& applicationFolders);

// The text of one mimeapps.list file.
MimeAppsList ParseMimeAppsList(const std::string& text, bool desktopSpecific);

// The default application for a MIME type, as the desktop chooses it: the first usable
// application that a list's [Default Applications] names for the type, the lists asked in order
// and an application removed for the type by an earlier list skipped. Without one, the most
// preferred usable application associated with the type: those the lists add, then those whose
// launchers name the type, less those the lists remove. Null when there is none.
const Launcher* DefaultApplication(const std::string& mimeType,
                                   const std::vector<MimeAppsList>& lists,
                                   const InstalledApplications& installed,
                                   const std::function<bool(const Launcher&)>& usable);

}  // namespace libs::common::utils
