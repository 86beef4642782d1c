#pragma once

#include <curl/curl.h>

namespace Quenby::Internal {

// The libcurl entry points this library calls, looked up when the first transfer is made instead
// of at program start: libcurl brings some twenty libraries with it (TLS, Kerberos, LDAP, SSH)
// that cost every start time and memory, while most runs of a program make no transfer at all.
struct CurlLibrary {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_easy_escape) easy_escape;
    decltype(&::curl_free) free;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_wakeup) multi_wakeup;
    decltype(&::curl_multi_info_read) multi_info_read;
};

// Opens libcurl on the first call and runs its process-wide set-up once. Null, with the reason
// logged, when the library or one of its entry points cannot be found.
const CurlLibrary* Curl();

}  // namespace Quenby::Internal
