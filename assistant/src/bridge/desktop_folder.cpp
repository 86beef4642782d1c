#include "bridge/desktop_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString DesktopFolderOrHome() {
    // Qt reads user-dirs.dirs under XDG_CONFIG_HOME itself and falls back to ~/Desktop.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir()) {
        return desktop;
    }
    return QDir::homePath();
}
