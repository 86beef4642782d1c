#include "vorn/system/dynamic_library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace Vorn {

namespace {

// The loader reports failures as text only. A number is still useful to callers: ENOENT when the
// library is not there, ENOEXEC when it is there but cannot be loaded.
int FailureCode(const std::string& path, const std::string& message) {
    if (path.find('/') != std::string::npos) {
        struct stat status {};
        return ::stat(path.c_str(), &status) != 0 ? errno : ENOEXEC;
    }
    // A bare name is searched for; the loader's text tells whether it was found.
    return message.find(std::strerror(ENOENT)) != std::string::npos ? ENOENT : ENOEXEC;
}

}  // namespace

struct DynamicLibrary::Impl {
    std::string error;
    void* module = nullptr;
};

DynamicLibrary::DynamicLibrary() : impl_(std::make_unique<Impl>()) {}

DynamicLibrary::DynamicLibrary(const std::string& path) : DynamicLibrary() {
    Load(path);
}

DynamicLibrary::~DynamicLibrary() {
    Unload();
}

bool DynamicLibrary::Load(const std::string& path) {
    Unload();
    // Resolving every symbol now makes a library with a missing dependency fail here, at load
    // time, instead of at its first call.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* message = ::dlerror();
        const std::string text = message != nullptr ? message : "";
        impl_->error = std::to_string(FailureCode(path, text)) + ":" + text;
        return false;
    }
    impl_->module = module;
    return true;
}

void DynamicLibrary::Unload() {
    if (impl_->module != nullptr) {
        ::dlclose(impl_->module);
        impl_->module = nullptr;
    }
}

bool DynamicLibrary::IsLoaded() const {
    return impl_->module != nullptr;
}

std::string DynamicLibrary::GetError() const {
    return impl_->error;
}

void* DynamicLibrary::GetSymbol(const std::string& name) const {
    if (impl_->module == nullptr) {
        return nullptr;
    }
    return ::dlsym(impl_->module, name.c_str());
}

}  // namespace Vorn
