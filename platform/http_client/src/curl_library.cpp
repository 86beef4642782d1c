#include "curl_library.h"

#include <dlfcn.h>

#include <string>

#include "vorn/application/log_hook.h"

namespace Quenby::Internal {
namespace {

// The name under which the system keeps the libcurl of the headers built against (ABI version 4).
constexpr const char* kCurlLibraryName = "libcurl.so.4";

template <typename Function>
void Find(void* library, const char* name, Function& entry, std::string& missing) {
    entry = reinterpret_cast<Function>(dlsym(library, name));
    if (entry == nullptr && missing.empty()) {
        missing = name;
    }
}

bool FindAll(void* library, CurlLibrary& curl, std::string& missing) {
    Find(library, "curl_global_init", curl.global_init, missing);
    Find(library, "curl_easy_init", curl.easy_init, missing);
    Find(library, "curl_easy_cleanup", curl.easy_cleanup, missing);
    Find(library, "curl_easy_setopt", curl.easy_setopt, missing);
    Find(library, "curl_easy_getinfo", curl.easy_getinfo, missing);
    Find(library, "curl_easy_perform", curl.easy_perform, missing);
    Find(library, "curl_easy_strerror", curl.easy_strerror, missing);
    Find(library, "curl_easy_escape", curl.easy_escape, missing);
    Find(library, "curl_free", curl.free, missing);
    Find(library, "curl_slist_append", curl.slist_append, missing);
    Find(library, "curl_slist_free_all", curl.slist_free_all, missing);
    Find(library, "curl_multi_init", curl.multi_init, missing);
    Find(library, "curl_multi_cleanup", curl.multi_cleanup, missing);
    Find(library, "curl_multi_add_handle", curl.multi_add_handle, missing);
    Find(library, "curl_multi_remove_handle", curl.multi_remove_handle, missing);
    Find(library, "curl_multi_perform", curl.multi_perform, missing);
    Find(library, "curl_multi_poll", curl.multi_poll, missing);
    Find(library, "curl_multi_wakeup", curl.multi_wakeup, missing);
    Find(library, "curl_multi_info_read", curl.multi_info_read, missing);
    return missing.empty();
}

const CurlLibrary* Open() {
    // Kept open for the life of the process: handles and the set-up outlive any one caller.
    void* library = dlopen(kCurlLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        VORN_HOOK_LOG("Quenby::Curl", Vorn::LogFailure)
            << "cannot open " << kCurlLibraryName << ": " << (reason ? reason : "unknown");
        return nullptr;
    }
    static CurlLibrary curl{};
    std::string missing;
    if (!FindAll(library, curl, missing)) {
        VORN_HOOK_LOG("Quenby::Curl", Vorn::LogFailure) << kCurlLibraryName << " lacks " << missing;
        return nullptr;
    }
    if (curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        VORN_HOOK_LOG("Quenby::Curl", Vorn::LogFailure) << "libcurl's set-up failed";
        return nullptr;
    }
    return &curl;
}

}  // namespace

const CurlLibrary* Curl() {
    static const CurlLibrary* const curl = Open();
    return curl;
}

}  // namespace Quenby::Internal
