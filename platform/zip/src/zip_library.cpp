#include "zip_library.h"

#include <string>

#include "vorn/application/log_hook.h"
#include "vorn/system/resident_library.h"

namespace Vorn {
namespace Zip {

namespace {

// The name under which the system keeps the libzip of the headers built against (ABI version 4).
constexpr const char* kZipLibraryName = "libzip.so.4";

bool FindAll(ResidentLibrary& library, ZipLibrary& zip, std::string& error) {
    return library.Find("zip_open", zip.open, error) &&
           library.Find("zip_discard", zip.discard, error) &&
           library.Find("zip_get_num_entries", zip.get_num_entries, error) &&
           library.Find("zip_stat_init", zip.stat_init, error) &&
           library.Find("zip_stat_index", zip.stat_index, error) &&
           library.Find("zip_file_get_external_attributes", zip.file_get_external_attributes,
                        error) &&
           library.Find("zip_fopen_index", zip.fopen_index, error) &&
           library.Find("zip_fread", zip.fread, error) &&
           library.Find("zip_fclose", zip.fclose, error);
}

const ZipLibrary* Open() {
    // Kept loaded for the life of the process: archives opened through it outlive any one caller.
    static ResidentLibrary library(kZipLibraryName);
    static ZipLibrary zip{};
    std::string error;
    if (!FindAll(library, zip, error)) {
        VORN_HOOK_LOG("Vorn::Zip", LogFailure) << "no archive reading: " << error;
        return nullptr;
    }
    return &zip;
}

}  // namespace

const ZipLibrary* LibZip() {
    static const ZipLibrary* const zip = Open();
    return zip;
}

}  // namespace Zip
}  // namespace Vorn
