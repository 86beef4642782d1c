/*
 * Reads archives through the libzip function table that LibZip() hands out, so a failed lookup
 * shows up as a failed Open. The open zip_t pointer in the handle is the state the methods share:
 * Open sets it, Close discards it, and a null one makes Entries and ReadTo return early. Entries
 * turns directory records into ZipEntry values, whose index and size ReadTo later uses to find the
 * content and to bound it.
 */
#include "vorn/zip/zip_archive.h"

#include <sys/stat.h>

#include "zip_library.h"

namespace Vorn {
namespace Zip {

namespace {

constexpr std::uint8_t kUnixSystem = 3;  // "made by" system of Unix archivers

bool IsUnixLink(const ZipLibrary& zip, zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip.file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        return false;
    }
    // The upper 16 bits hold the Unix mode: attributes 0xA1FF0000 give 0xA1FF, a link with
    // permissions 0777. They mean this only when the entry was made on Unix.
    const mode_t mode = static_cast<mode_t>(attributes >> 16);
    return system == kUnixSystem && S_ISLNK(mode);
}

}  // namespace

struct ZipArchive::Handle {
    zip_t* archive = nullptr;
};

ZipArchive::ZipArchive() : handle_(std::make_unique<Handle>()) {}

ZipArchive::~ZipArchive() {
    Close();
}

bool ZipArchive::Open(const std::string& path) {
    Close();
    const ZipLibrary* zip = LibZip();
    if (!zip) {
        return false;
    }
    int error = 0;
    handle_->archive = zip->open(path.c_str(), ZIP_RDONLY, &error);
    return handle_->archive != nullptr;
}

void ZipArchive::Close() {
    if (handle_->archive) {
        LibZip()->discard(handle_->archive);  // an archive is only open when libzip was found
        handle_->archive = nullptr;
    }
}

bool ZipArchive::IsOpen() const {
    return handle_->archive != nullptr;
}

std::vector<ZipEntry> ZipArchive::Entries() const {
    std::vector<ZipEntry> entries;
    if (!handle_->archive) {
        return entries;
    }
    const ZipLibrary& zip = *LibZip();
    const zip_int64_t count = zip.get_num_entries(handle_->archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip.stat_init(&stat);
        const auto index = static_cast<zip_uint64_t>(i);
        // A skipped entry leaves a gap, so a position in the result can differ from entry.index;
        // ReadTo needs the index.
        if (zip.stat_index(handle_->archive, index, 0, &stat) != 0 || !stat.name) {
            continue;
        }
        ZipEntry entry;
        entry.index = index;
        entry.name = stat.name;
        // An unstated size becomes 0, and ReadTo then refuses the entry as soon as it yields a
        // byte.
        entry.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        entry.isFolder = !entry.name.empty() && entry.name.back() == '/';
        entry.isLink = IsUnixLink(zip, handle_->archive, index);
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool ZipArchive::ReadTo(const ZipEntry& entry, std::ostream& out) const {
    if (!handle_->archive) {
        return false;
    }
    const ZipLibrary& zip = *LibZip();
    zip_file_t* file = zip.fopen_index(handle_->archive, entry.index, 0);
    if (!file) {
        return false;
    }
    char buffer[64 * 1024];
    std::uint64_t total = 0;
    bool ok = true;
    for (;;) {
        const zip_int64_t read = zip.fread(file, buffer, sizeof buffer);
        if (read < 0) {
            ok = false;
            break;
        }
        if (read == 0) {
            break;
        }
        total += static_cast<std::uint64_t>(read);
        // Checked before the write, so out never receives more than entry.size bytes. Pieces
        // written earlier stay in out on failure: the caller must drop them.
        if (total > entry.size) {  // more than the archive admitted to
            ok = false;
            break;
        }
        out.write(buffer, static_cast<std::streamsize>(read));
        if (!out) {
            ok = false;
            break;
        }
    }
    zip.fclose(file);
    // Content that ends short of the stated size fails too.
    return ok && total == entry.size;
}

}  // namespace Zip
}  // namespace Vorn
