#pragma once

#include <mutex>
#include <string>
#include <vector>

// A temporary folder filled with copies of the fixture libraries.
class PluginFolder {
public:
    PluginFolder();
    ~PluginFolder();
    const std::string& Path() const { return path_; }
    // Copies fixture libraries (by file name) into the folder.
    void Add(const std::vector<std::string>& fileNames);
    // A file with a library's name that is no library.
    void AddGarbage(const std::string& fileName);
    std::string PathOf(const std::string& fileName) const { return path_ + "/" + fileName; }

private:
    std::string path_;
};

// Whether the library at path is loaded in this process.
bool IsLibraryLoaded(const std::string& path);

// Collects the framework's log records as "level text" while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> Records() const;
    // The records whose text begins with prefix.
    std::vector<std::string> RecordsStartingWith(const std::string& prefix) const;
};
