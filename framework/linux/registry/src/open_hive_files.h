#pragma once

#include <functional>
#include <string>

namespace Vorn::Registry {

// SQLite locks a hive and its log's index with record locks, which belong to the process: the
// system drops every lock a process holds on a file when the process closes any descriptor of
// that file, whoever opened it. A look at a hive's files from this process must therefore not
// close its descriptor while a connection of this process is open on that hive; it is kept
// until the hive's last connection here has closed.
class OpenHiveFiles {
public:
    // Around the life of one SQLite connection to the hive at `hivePath`: Opened before it is
    // opened, Closed once it is closed.
    static void Opened(const std::string& hivePath);
    static void Closed(const std::string& hivePath);

    // Calls `look` with a read-only descriptor of `path`, the hive at `hivePath` or a file beside
    // it, and returns 0; returns the errno of the open, without calling `look`, when it fails. A
    // path that is a symbolic link is not followed.
    static int Look(const std::string& hivePath, const std::string& path,
                    const std::function<void(int descriptor)>& look);
};

}  // namespace Vorn::Registry
