/*
 * Builds test archives by calling libzip directly. MakeZip queues the entries one by one through
 * AddEntry, and zip_close then writes the file; an entry that is refused discards the whole
 * archive.
 */
#include "vorn/zip_testing/zip_maker.h"

#include <sys/stat.h>
#include <zip.h>

namespace Vorn::Testing {

namespace {

bool AddEntry(zip_t* archive, const ZipMakerEntry& entry) {
    if (!entry.name.empty() && entry.name.back() == '/') {
        return zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8) >= 0;
    }
    // The 0 leaves the bytes owned by the entry: libzip reads them only at zip_close, so the
    // caller's entries must live until then.
    zip_source_t* source =
        zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    if (!source) {
        return false;
    }
    const zip_int64_t index =
        zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        // The archive takes over the source only when the add succeeds.
        zip_source_free(source);
        return false;
    }
    if (entry.isLink) {
        // The mode goes into the upper 16 bits, where ZipArchive looks for it.
        const zip_uint32_t mode = S_IFLNK | 0777;
        return zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                                ZIP_OPSYS_UNIX, mode << 16) == 0;
    }
    return true;
}

}  // namespace

bool MakeZip(const std::string& path, const std::vector<ZipMakerEntry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        return false;
    }
    for (const auto& entry : entries) {
        if (!AddEntry(archive, entry)) {
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

}  // namespace Vorn::Testing
