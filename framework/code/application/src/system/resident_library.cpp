/*
 * Loads a shared library at the first symbol lookup and answers later lookups from it, one at a
 * time under a mutex. Callers get either an address or a null pointer with the reason in error.
 */
#include "vorn/system/resident_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <utility>

#include "vorn/application/log_hook.h"
#include "vorn/system/environment.h"

namespace Vorn {

ResidentLibrary::ResidentLibrary(std::string path) : path_(std::move(path)) {}

void* ResidentLibrary::Find(const std::string& symbol, std::string& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!tried_) {
        // Set before the attempt, so a failed load is not repeated; later calls get the saved
        // openError_.
        tried_ = true;
        // RTLD_NODELETE keeps the library mapped even after it is closed, so addresses already
        // handed out stay valid.
        if (!library_.Load(path_, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
            openError_ = "cannot load " + path_ + " (" + library_.GetError() + ")";
        }
    }
    if (!library_.IsLoaded()) {
        error = openError_;
        return nullptr;
    }
    void* address = library_.GetSymbol(symbol);
    if (address == nullptr) {
        error = path_ + " has no " + symbol;
    }
    return address;
}

std::string ResidentLibrary::BesideProgram(const std::string& fileName) {
    return (std::filesystem::path(Environment::GetExecutablePath()).parent_path() / fileName)
        .string();
}

void ReportMissingLibrary(const char* logSource, const char* loss, const std::string& reason) {
    VORN_HOOK_LOG(logSource, LogFailure) << loss << ": " << reason;
}

}  // namespace Vorn
