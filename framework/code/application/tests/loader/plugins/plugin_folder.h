#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "vorn/test_support/temp_folder.h"

// A temporary folder filled with copies of the fixture libraries.
class PluginFolder {
public:
    PluginFolder();
    const std::string& Path() const { return folder_.Root(); }
    // Copies fixture libraries (by file name) into the folder.
    void Add(const std::vector<std::string>& fileNames);
    // A file with a library's name that is no library.
    void AddGarbage(const std::string& fileName);
    std::string PathOf(const std::string& fileName) const { return folder_.Path(fileName); }

private:
    Vorn::Testing::TempFolder folder_{"vorn-plugins"};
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
