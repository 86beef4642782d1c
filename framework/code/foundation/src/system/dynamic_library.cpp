#include "vorn/system/dynamic_library.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>

namespace Vorn {

namespace {

// The errors that opening or reading a file can end in, as the loader names them at the end of
// its message.
constexpr int kFileErrors[] = {ENOENT, EACCES,    EISDIR, ENOTDIR, ELOOP, ENAMETOOLONG,
                               EMFILE, ENFILE,    ENOMEM, EPERM,   EIO,   ENXIO,
                               ENODEV, EOVERFLOW, EFBIG,  ETXTBSY};

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The loader's messages begin with the file they are about: the library asked for (as given, or
// the path a bare name was found at) or one that it needs.
bool AboutRequestedLibrary(const std::string& path, const std::string& message) {
    const auto colon = message.find(": ");
    const std::string subject = message.substr(0, colon);
    return subject == path || (path.find('/') == std::string::npos && BaseName(subject) == path);
}

// The loader reports failures as text only; the number gives callers the cause (see the header).
int FailureCode(const std::string& path, const std::string& message) {
    if (message.find("invalid mode") != std::string::npos) {
        return EINVAL;
    }
    if (message.find("undefined symbol") != std::string::npos) {
        return ENOSYS;
    }
    const bool requested = AboutRequestedLibrary(path, message);
    for (const int error : kFileErrors) {
        if (EndsWith(message, std::string(": ") + std::strerror(error))) {
            return requested ? error : ELIBACC;
        }
    }
    return requested ? ENOEXEC : ELIBBAD;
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
    // Resolving every symbol now makes a library with a missing dependency fail here, at load
    // time, instead of at its first call.
    return Load(path, RTLD_NOW | RTLD_LOCAL);
}

bool DynamicLibrary::Load(const std::string& path, int flags) {
    Unload();
    if ((flags & (RTLD_LAZY | RTLD_NOW)) == 0) {
        flags |= RTLD_NOW;
    }
    void* module = ::dlopen(path.c_str(), flags);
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
