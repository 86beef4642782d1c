/*
 * Fills a table of libcurl function pointers, through which the client makes its calls instead of
 * linking to the library directly. The table is a static inside Curl(), so it is built by the
 * first caller, and other threads calling at that moment wait for it.
 */
#include "curl_library.h"

#include <string>

#include "vorn/system/resident_library.h"

namespace Quenby::Internal {
namespace {

// Handed to the table because curl_global_init has to succeed before other libcurl calls are made;
// error is written only on failure.
bool SetUp(const CurlLibrary& curl, std::string& error) {
    if (curl.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK)
        return true;
    error = "libcurl's set-up failed";
    return false;
}

}  // namespace

// Each member of CurlLibrary is paired with its symbol name here. The compiler cannot check the
// text against the member, so a new member needs a matching entry.
const CurlLibrary* Curl() {
    using Vorn::Entry;
    using L = CurlLibrary;
    // The name under which the system keeps the libcurl of the headers built against (ABI 4).
    static const Vorn::ResidentTable<CurlLibrary> curl(
        "Quenby::Curl", "no HTTP transfers", SetUp,
        Vorn::EntriesOf(
            "libcurl.so.4", Entry("curl_global_init", &L::global_init),
            Entry("curl_easy_init", &L::easy_init), Entry("curl_easy_cleanup", &L::easy_cleanup),
            Entry("curl_easy_setopt", &L::easy_setopt),
            Entry("curl_easy_getinfo", &L::easy_getinfo),
            Entry("curl_easy_perform", &L::easy_perform),
            Entry("curl_easy_strerror", &L::easy_strerror),
            Entry("curl_easy_escape", &L::easy_escape), Entry("curl_free", &L::free),
            Entry("curl_slist_append", &L::slist_append),
            Entry("curl_slist_free_all", &L::slist_free_all),
            Entry("curl_multi_init", &L::multi_init),
            Entry("curl_multi_cleanup", &L::multi_cleanup),
            Entry("curl_multi_add_handle", &L::multi_add_handle),
            Entry("curl_multi_remove_handle", &L::multi_remove_handle),
            Entry("curl_multi_perform", &L::multi_perform),
            Entry("curl_multi_poll", &L::multi_poll), Entry("curl_multi_wakeup", &L::multi_wakeup),
            Entry("curl_multi_info_read", &L::multi_info_read)));
    return curl.Get();
}

}  // namespace Quenby::Internal
