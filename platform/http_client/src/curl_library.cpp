#include "curl_library.h"

#include <string>

#include "vorn/application/log_hook.h"
#include "vorn/system/resident_library.h"

namespace Quenby::Internal {
namespace {

// The name under which the system keeps the libcurl of the headers built against (ABI version 4).
constexpr const char* kCurlLibraryName = "libcurl.so.4";

bool FindAll(Vorn::ResidentLibrary& library, CurlLibrary& curl, std::string& error) {
    return library.Find("curl_global_init", curl.global_init, error) &&
           library.Find("curl_easy_init", curl.easy_init, error) &&
           library.Find("curl_easy_cleanup", curl.easy_cleanup, error) &&
           library.Find("curl_easy_setopt", curl.easy_setopt, error) &&
           library.Find("curl_easy_getinfo", curl.easy_getinfo, error) &&
           library.Find("curl_easy_perform", curl.easy_perform, error) &&
           library.Find("curl_easy_strerror", curl.easy_strerror, error) &&
           library.Find("curl_easy_escape", curl.easy_escape, error) &&
           library.Find("curl_free", curl.free, error) &&
           library.Find("curl_slist_append", curl.slist_append, error) &&
           library.Find("curl_slist_free_all", curl.slist_free_all, error) &&
           library.Find("curl_multi_init", curl.multi_init, error) &&
           library.Find("curl_multi_cleanup", curl.multi_cleanup, error) &&
           library.Find("curl_multi_add_handle", curl.multi_add_handle, error) &&
           library.Find("curl_multi_remove_handle", curl.multi_remove_handle, error) &&
           library.Find("curl_multi_perform", curl.multi_perform, error) &&
           library.Find("curl_multi_poll", curl.multi_poll, error) &&
           library.Find("curl_multi_wakeup", curl.multi_wakeup, error) &&
           library.Find("curl_multi_info_read", curl.multi_info_read, error);
}

const CurlLibrary* Open() {
    // Kept loaded for the life of the process: handles and the set-up outlive any one caller.
    static Vorn::ResidentLibrary library(kCurlLibraryName);
    static CurlLibrary curl{};
    std::string error;
    if (!FindAll(library, curl, error)) {
        VORN_HOOK_LOG("Quenby::Curl", Vorn::LogFailure) << "no HTTP transfers: " << error;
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
