#include "zip_library.h"

#include "vorn/system/resident_library.h"

namespace Vorn {
namespace Zip {

const ZipLibrary* LibZip() {
    using L = ZipLibrary;
    // The name under which the system keeps the libzip of the headers built against (ABI 4).
    // Archives opened through it outlive any one caller.
    static const ResidentTable<ZipLibrary> zip(
        "Vorn::Zip", "no archive reading", nullptr,
        EntriesOf("libzip.so.4", Entry("zip_open", &L::open), Entry("zip_discard", &L::discard),
                  Entry("zip_get_num_entries", &L::get_num_entries),
                  Entry("zip_stat_init", &L::stat_init), Entry("zip_stat_index", &L::stat_index),
                  Entry("zip_file_get_external_attributes", &L::file_get_external_attributes),
                  Entry("zip_fopen_index", &L::fopen_index), Entry("zip_fread", &L::fread),
                  Entry("zip_fclose", &L::fclose)));
    return zip.Get();
}

}  // namespace Zip
}  // namespace Vorn
