/*
 * Supplies the loader tests with a folder of fixture libraries and a view of the framework's log.
 * The log hook is a plain function without a context argument, so the captured records live in
 * file-wide variables shared by all LogCapture objects. One capture at a time can be used: a new
 * one clears the list, and the end of one removes the hook.
 */
#include "plugin_folder.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "vorn/application/log_hook.h"

namespace fs = std::filesystem;

namespace {

std::mutex recordsLock;
std::vector<std::string> records;

void Capture(const char*, int, const char*, int level, const char* text) {
    std::lock_guard<std::mutex> hold(recordsLock);
    records.push_back(std::to_string(level) + " " + text);
}

}  // namespace

PluginFolder::PluginFolder() {
    // The loader refuses a folder that others could write, not one they can read.
    ::chmod(Path().c_str(), 0755);
}

void PluginFolder::Add(const std::vector<std::string>& fileNames) {
    for (const auto& fileName : fileNames) {
        fs::copy_file(fs::path(VORN_PLUGIN_FIXTURES) / fileName, PathOf(fileName));
        ::chmod(PathOf(fileName).c_str(), 0755);
    }
}

void PluginFolder::AddGarbage(const std::string& fileName) {
    std::ofstream(PathOf(fileName)) << "no library";
    ::chmod(PathOf(fileName).c_str(), 0644);
}

bool IsLibraryLoaded(const std::string& path) {
    // RTLD_NOLOAD loads nothing and gives a handle only for a library already present. That handle
    // counts as a reference, so it has to be closed again or the check itself would keep the
    // library loaded.
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    ::dlclose(handle);
    return true;
}

LogCapture::LogCapture() {
    std::lock_guard<std::mutex> hold(recordsLock);
    records.clear();
    Vorn::SetLogHook(Capture);
}

LogCapture::~LogCapture() {
    Vorn::SetLogHook(nullptr);
}

std::vector<std::string> LogCapture::Records() const {
    std::lock_guard<std::mutex> hold(recordsLock);
    return records;
}

std::vector<std::string> LogCapture::RecordsStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    // Records takes the lock and returns a copy. Locking here as well would deadlock, because
    // std::mutex is not recursive.
    for (const auto& record : Records()) {
        if (record.compare(0, prefix.size(), prefix) == 0) {
            found.push_back(record);
        }
    }
    return found;
}
