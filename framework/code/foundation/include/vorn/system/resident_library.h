#pragma once

#include <mutex>
#include <string>

#include "vorn/system/dynamic_library.h"

namespace Vorn {

// A shared library opened by path at its first use and kept loaded for the rest of the process
// (RTLD_NODELETE): threads it started and memory it still holds at exit stay mapped, so that a
// leak checker can name them by the library's own frames. Lets a program load a heavy library
// only when a feature first needs it: a path without a slash is a system library's name
// ("libfoo.so.1"), looked up as the dynamic loader does. A library that failed to open is not
// tried again.
class ResidentLibrary {
public:
    explicit ResidentLibrary(std::string path);
    ResidentLibrary(const ResidentLibrary&) = delete;
    ResidentLibrary& operator=(const ResidentLibrary&) = delete;

    // The address of the exported `symbol`, opening the library first; null, with the reason
    // (naming the library's path) in `error`, when it cannot be opened or has no such symbol.
    void* Find(const std::string& symbol, std::string& error);
    // The same, kept as the function pointer type of `entry`; false when not found.
    template <typename FunctionPointer>
    bool Find(const std::string& symbol, FunctionPointer& entry, std::string& error) {
        entry = reinterpret_cast<FunctionPointer>(Find(symbol, error));
        return entry != nullptr;
    }

    // The path of `fileName` in the folder of the running program.
    static std::string BesideProgram(const std::string& fileName);

private:
    const std::string path_;
    std::mutex mutex_;
    bool tried_ = false;
    DynamicLibrary library_;
    std::string openError_;  // why the open failed
};

}  // namespace Vorn
