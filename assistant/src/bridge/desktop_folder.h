#pragma once

#include <QString>

// The folder a file picker starts in: the desktop folder the user's xdg-user-dirs names
// (XDG_DESKTOP_DIR in user-dirs.dirs, else ~/Desktop) when it exists, else the home folder. A
// desktop that xdg-user-dirs was never run for has no ~/Desktop, and a picker opened in a folder
// that does not exist shows an empty list the user cannot leave easily.
QString DesktopFolderOrHome();
