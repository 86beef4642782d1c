#pragma once

#include <zip.h>

namespace Vorn {
namespace Zip {

// The libzip entry points the archive reader calls, looked up when the first archive is opened
// instead of at program start: libzip brings libcrypto and libbz2 with it, which cost every start
// time, while most runs of a program unpack nothing.
struct ZipLibrary {
    decltype(&::zip_open) open;
    decltype(&::zip_discard) discard;
    decltype(&::zip_get_num_entries) get_num_entries;
    decltype(&::zip_stat_init) stat_init;
    decltype(&::zip_stat_index) stat_index;
    decltype(&::zip_file_get_external_attributes) file_get_external_attributes;
    decltype(&::zip_fopen_index) fopen_index;
    decltype(&::zip_fread) fread;
    decltype(&::zip_fclose) fclose;
};

// Opens libzip on the first call. Null, with the reason logged, when the library or one of its
// entry points cannot be found.
const ZipLibrary* LibZip();

}  // namespace Zip
}  // namespace Vorn
