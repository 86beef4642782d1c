#pragma once

#include <memory>
#include <string>
#include <system_error>
#include <utility>

// Directory links and final paths. Paths are UTF-8. No function throws for a system failure.
namespace Vorn {

// Makes linkPath a symbolic link to targetPath (which need not exist yet). True on success.
bool CreateDirectoryLink(const std::string& linkPath, const std::string& targetPath);

// True when the path itself (not what it points to) is a symbolic link; false for anything else,
// a missing path included.
bool IsReparsePoint(const std::string& path);

// The absolute path of what path names once every link is followed: the path is opened (only to
// name it, never for reading, so a FIFO, a socket or an unreadable file get their answer at once)
// and the opened file's path is asked for. On failure the system's error code (system
// category: an errno value) and an empty pointer.
std::pair<std::error_code, std::shared_ptr<std::string>> GetFinalPath(const std::string& path);

}  // namespace Vorn
