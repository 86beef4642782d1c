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

    // Unloads the library held, then loads the one at path (UTF-8), resolving every symbol at
    // once (RTLD_NOW | RTLD_LOCAL). On failure the error text becomes a number in decimal, ":" and
    // the loader's message, and a later successful load keeps that text. The number tells the
    // cause:
    //   the library cannot be opened or read       the system error the message names (ENOENT,
    //                                              EACCES, EISDIR, ...)
    //   the file is no loadable library            ENOEXEC (invalid ELF header, wrong class, ...)
    //   a library it needs cannot be opened        ELIBACC
    //   a library it needs is no loadable library  ELIBBAD
    //   a symbol it needs is defined nowhere       ENOSYS
    //   the flags are refused                      EINVAL
    //   anything else                              ENOEXEC
    bool Load(const std::string& path);
    // The same with the loader's mode flags (RTLD_LAZY or RTLD_NOW, RTLD_GLOBAL, RTLD_NODELETE,
    // ...). Flags without a binding mode get RTLD_NOW, the mode of the form above.
    bool Load(const std::string& path, int flags);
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
