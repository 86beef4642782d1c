#pragma once

#include <string>
#include <utility>
#include <vector>

#include "libs/common/utils/default_applications.h"
#include "libs/common/utils/desktop_applications.h"
#include "vorn/process/session_user.h"

namespace libs::common::utils {

// One application that can be launched by name.
struct AppEntry {
    std::string path;                    // the launcher file it came from; empty for the browser
    std::string target;                  // the program, or what is opened
    std::vector<std::string> arguments;  // the program's arguments
};

using AppList = std::vector<std::pair<std::string, AppEntry>>;

// The entry that starts the program of a launcher with the launcher's arguments.
AppEntry EntryOf(const Launcher& launcher);

// The built-in names with the desktop's own program of each kind, in this order: "calc.exe" (an
// application of the category Calculator), "mspaint.exe" (of RasterGraphics, not a Viewer),
// "notepad.exe" and "记事本" (the default application for text/plain), "taskmgr.exe" (of System
// and Monitor), "浏览器" (the web search host, opened in the browser). Only a launcher that starts
// a program the user can run in a window of its own counts; a kind the desktop has none of is
// left out, so that its name is not known. Of several launchers of one category the first of
// `installed` is taken.
AppList GetBuiltinApps(const Vorn::Processes::SessionUser& user,
                       const InstalledApplications& installed,
                       const std::vector<MimeAppsList>& mimeApps);

// Without a desktop user only the browser's name is known.
AppList GetBuiltinApps();

}  // namespace libs::common::utils
