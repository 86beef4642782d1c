/*
 * Reads version details from a note embedded in an ELF file and offers them through getters named
 * after Windows version fields. Load must succeed first: it keeps the note's raw bytes, and the
 * getters decode versions and texts from them on demand. Before that, or after a failed Load, they
 * return default versions and empty strings. The named text getters all go through
 * GetStringFileInfo, which searches the table again on each call.
 */
#include "vorn/system/file_version.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "elf_note_reader.h"
#include "version_note.h"

namespace Vorn {

namespace {

// Object-manager paths begin with this prefix; the file behind them is the same.
constexpr const char* kObjectManagerPrefix = "\\??\\";

std::string StripObjectManagerPrefix(const std::string& path) {
    const std::string prefix = kObjectManagerPrefix;
    if (path.compare(0, prefix.size(), prefix) == 0) {
        return path.substr(prefix.size());
    }
    return path;
}

// Copies bytes because the offset need not suit T's alignment. There is no bounds check: the
// caller must make sure that sizeof(T) bytes exist at offset.
template <typename T>
T ReadAt(const std::vector<uint8_t>& data, uint64_t offset) {
    T value{};
    std::memcpy(&value, &data[offset], sizeof(T));
    return value;
}

// Four consecutive 32-bit numbers, 16 bytes in all, in the order the Version constructor takes
// them.
Version ReadVersion(const std::vector<uint8_t>& data, uint64_t offset) {
    return Version(ReadAt<uint32_t>(data, offset), ReadAt<uint32_t>(data, offset + 4),
                   ReadAt<uint32_t>(data, offset + 8), ReadAt<uint32_t>(data, offset + 12));
}

}  // namespace

struct FileVersion::Impl {
    std::string translation;
    // Empty until a Load succeeds; the getters test this to learn whether there is anything to
    // read.
    std::optional<std::vector<uint8_t>> data;
};

FileVersion::FileVersion() : impl_(std::make_unique<Impl>()) {}

FileVersion::~FileVersion() = default;

bool FileVersion::Load(const std::string& path) {
    // A failed load must not leave the getters reading the record of an earlier file.
    impl_->translation.clear();
    impl_->data.reset();
    auto note =
        ReadElfNote(StripObjectManagerPrefix(path), VersionNote::kOwner, VersionNote::kType);
    // The version getters check no sizes themselves. They rely on this test and on the fixed
    // fields lying before kStringsOffset.
    if (!note || note->size() < VersionNote::kStringsOffset) {
        return false;
    }
    const auto language = ReadAt<uint16_t>(*note, VersionNote::kTranslationOffset);
    const auto codePage = ReadAt<uint16_t>(*note, VersionNote::kTranslationOffset + 2);
    // Eight hex digits and the terminating zero: language 0x0409 with code page 0x04b0 gives
    // "040904b0".
    char key[9] = {};
    std::snprintf(key, sizeof(key), "%04x%04x", static_cast<unsigned>(language),
                  static_cast<unsigned>(codePage));
    impl_->translation = key;
    impl_->data = std::move(note);
    return true;
}

Version FileVersion::GetFileVersion() const {
    if (!impl_->data) {
        return Version();
    }
    return ReadVersion(*impl_->data, VersionNote::kFileVersionOffset);
}

Version FileVersion::GetProductVersion() const {
    if (!impl_->data) {
        return Version();
    }
    return ReadVersion(*impl_->data, VersionNote::kProductVersionOffset);
}

std::string FileVersion::GetTranslation() const {
    return impl_->translation;
}

// Walks a table of name and value texts laid end to end and returns the first value whose name
// matches exactly, case included. An absent name and an empty value both give an empty string.
std::string FileVersion::GetStringFileInfo(const std::string& name) const {
    if (!impl_->data || name.empty()) {
        return std::string();
    }
    const std::vector<uint8_t>& data = *impl_->data;
    // Load has made sure that the data reaches at least this far. A note of exactly that size
    // leaves cursor equal to end, and the loop does not run.
    const char* cursor = reinterpret_cast<const char*>(data.data()) + VersionNote::kStringsOffset;
    const char* end = reinterpret_cast<const char*>(data.data()) + data.size();
    // Each text runs to its terminating zero; one that runs off the end ends the table.
    auto nextText = [&](std::string& out) {
        const void* zero = std::memchr(cursor, '\0', static_cast<size_t>(end - cursor));
        if (zero == nullptr) {
            return false;
        }
        out.assign(cursor, static_cast<const char*>(zero));
        cursor = static_cast<const char*>(zero) + 1;
        return true;
    };
    std::string entryName;
    std::string value;
    // An empty name marks the end of the table. A name whose value has no terminating zero is not
    // reported, because nextText fails before the comparison.
    while (cursor < end && nextText(entryName) && !entryName.empty() && nextText(value)) {
        if (entryName == name) {
            return value;
        }
    }
    return std::string();
}

std::string FileVersion::GetCompanyName() const {
    return GetStringFileInfo("CompanyName");
}

std::string FileVersion::GetFileDescription() const {
    return GetStringFileInfo("FileDescription");
}

std::string FileVersion::GetFileVersionText() const {
    // This is the text stored in the table, independent of the numbers GetFileVersion returns;
    // nothing here makes the two agree.
    return GetStringFileInfo("FileVersion");
}

std::string FileVersion::GetInternalName() const {
    return GetStringFileInfo("InternalName");
}

std::string FileVersion::GetLegalCopyright() const {
    return GetStringFileInfo("LegalCopyright");
}

std::string FileVersion::GetOriginalFilename() const {
    return GetStringFileInfo("OriginalFilename");
}

std::string FileVersion::GetProductName() const {
    return GetStringFileInfo("ProductName");
}

std::string FileVersion::GetProductVersionText() const {
    return GetStringFileInfo("ProductVersion");
}

}  // namespace Vorn
