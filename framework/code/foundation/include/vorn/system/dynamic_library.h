#pragma once

#include <memory>
#include <string>

namespace Vorn {

// A shared library loaded by path, with symbol lookup. Failures are reported by return value;
// GetError keeps the text of the last failed load.
class DynamicLibrary {
public:
    DynamicLibrary();
    explicit DynamicLibrary(const std::string& path);
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    ~DynamicLibrary();

    // Unloads the library held, then loads the one at path (UTF-8). On failure the error text
    // becomes the error number in decimal, ":" and the loader's message; a later successful load
    // keeps that text.
    bool Load(const std::string& path);
    void Unload();
    bool IsLoaded() const;
    std::string GetError() const;
    // The address of an exported symbol; null when nothing is loaded or there is no such symbol.
    void* GetSymbol(const std::string& name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Vorn
