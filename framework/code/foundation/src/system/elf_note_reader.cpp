/*
 * Finds one note in an ELF file by walking from the identification bytes to the section headers
 * and then through each note section. ElfFile does the reading and holds the file size against
 * which offsets and lengths are tested. ReadSectionHeaders reduces the 32 and 64-bit headers to
 * one SectionHeader form, so the search that follows needs no knowledge of the file's class. The
 * first match in section order is returned, and a section that is too large or cannot be read is
 * passed over.
 */
#include "elf_note_reader.h"

#include <elf.h>

#include <cstring>
#include <fstream>

namespace Vorn {

namespace {

// Note sections are read whole; anything larger is not one of ours.
constexpr uint64_t kLargestNoteSection = 1 << 20;

struct SectionHeader {
    uint32_t type = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t alignment = 0;
};

class ElfFile {
public:
    explicit ElfFile(const std::string& path) : file_(path, std::ios::binary) {
        if (file_) {
            file_.seekg(0, std::ios::end);
            size_ = static_cast<uint64_t>(file_.tellg());
        }
    }

    // Reads length bytes at offset; false when they are not all inside the file.
    bool Read(uint64_t offset, void* out, uint64_t length) {
        // The offset is tested first so that size_ - offset cannot wrap; adding offset and length
        // instead could overflow with values taken from a damaged file.
        if (!file_ || offset > size_ || length > size_ - offset) {
            return false;
        }
        file_.seekg(static_cast<std::streamoff>(offset));
        file_.read(static_cast<char*>(out), static_cast<std::streamsize>(length));
        return static_cast<bool>(file_);
    }

    uint64_t Size() const { return size_; }

    template <typename T>
    bool ReadValue(uint64_t offset, T& out) {
        return Read(offset, &out, sizeof(T));
    }

private:
    std::ifstream file_;
    uint64_t size_ = 0;
};

// Fields of the ELF header and of a section header that differ between the 32 and 64-bit forms.
template <typename Ehdr, typename Shdr>
std::optional<std::vector<SectionHeader>> ReadSectionHeaders(ElfFile& file) {
    Ehdr header{};
    // An entry size below sizeof(Shdr) is refused because each header is later copied whole from
    // its slot. It also keeps zero out of the division below. Larger entries are allowed, and
    // their extra bytes are skipped.
    if (!file.ReadValue(0, header) || header.e_shoff == 0 || header.e_shentsize < sizeof(Shdr)) {
        return std::nullopt;
    }
    uint64_t count = header.e_shnum;
    if (count == 0) {
        // Extended numbering: the real count is in the size field of section 0.
        Shdr first{};
        if (!file.ReadValue(header.e_shoff, first)) {
            return std::nullopt;
        }
        count = first.sh_size;
    }
    // The whole table in one read: a read per header cost a seek and a buffer refill each.
    if (count > file.Size() / header.e_shentsize) {
        return std::nullopt;
    }
    // The bound on count keeps this product within the file size, so it cannot overflow or ask for
    // more memory than the file is long.
    std::vector<unsigned char> table(count * header.e_shentsize);
    if (!file.Read(header.e_shoff, table.data(), table.size())) {
        return std::nullopt;
    }
    std::vector<SectionHeader> sections;
    sections.reserve(count);
    for (uint64_t index = 0; index < count; ++index) {
        Shdr raw{};
        std::memcpy(&raw, &table[index * header.e_shentsize], sizeof(Shdr));
        sections.push_back({raw.sh_type, raw.sh_offset, raw.sh_size, raw.sh_addralign});
    }
    return sections;
}

// Rounds up to a multiple of alignment, which must not be zero: with 4, 13 becomes 16 and 16 stays
// 16.
uint64_t AlignUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Walks the notes from the start of the section; each is three 32-bit words, then the name and the
// descriptor, both padded to alignment. With alignment 4, a 4-byte name and a 20-byte descriptor
// at position 0, the name is at 12, the descriptor at 16 and the next note at 36.
std::optional<std::vector<uint8_t>> FindNote(const std::vector<uint8_t>& section,
                                             uint64_t alignment, const std::string& owner,
                                             uint32_t type) {
    uint64_t position = 0;
    while (section.size() - position >= 3 * sizeof(uint32_t)) {
        uint32_t nameSize = 0;
        uint32_t descriptorSize = 0;
        uint32_t noteType = 0;
        std::memcpy(&nameSize, &section[position], 4);
        std::memcpy(&descriptorSize, &section[position + 4], 4);
        std::memcpy(&noteType, &section[position + 8], 4);
        // The sums are done in 64 bits, so two 32-bit sizes from the file cannot wrap them past
        // the bounds test.
        const uint64_t nameAt = position + 12;
        const uint64_t descriptorAt = AlignUp(nameAt + nameSize, alignment);
        const uint64_t end = AlignUp(descriptorAt + descriptorSize, alignment);
        // A note that overruns the section gives no reliable start for the next one, so the search
        // of this section ends.
        if (descriptorAt + descriptorSize > section.size()) {
            return std::nullopt;
        }
        // The owner name is stored with its terminating zero.
        const bool ownerMatches =
            nameSize == owner.size() + 1 &&
            std::memcmp(&section[nameAt], owner.c_str(), owner.size() + 1) == 0;
        if (ownerMatches && noteType == type) {
            return std::vector<uint8_t>(section.begin() + descriptorAt,
                                        section.begin() + descriptorAt + descriptorSize);
        }
        // The padding after the last descriptor may be absent, so end can lie past the section.
        // Stopping here also keeps the subtraction in the loop condition from wrapping.
        if (end >= section.size()) {
            break;
        }
        position = end;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadElfNote(const std::string& path, const std::string& owner,
                                                uint32_t type) {
    ElfFile file(path);
    unsigned char ident[EI_NIDENT] = {};
    // Header fields are copied as raw bytes with no swapping, so big-endian files are turned away
    // here.
    if (!file.Read(0, ident, sizeof(ident)) || std::memcmp(ident, ELFMAG, SELFMAG) != 0 ||
        ident[EI_DATA] != ELFDATA2LSB) {
        return std::nullopt;
    }
    std::optional<std::vector<SectionHeader>> sections;
    if (ident[EI_CLASS] == ELFCLASS64) {
        sections = ReadSectionHeaders<Elf64_Ehdr, Elf64_Shdr>(file);
    } else if (ident[EI_CLASS] == ELFCLASS32) {
        sections = ReadSectionHeaders<Elf32_Ehdr, Elf32_Shdr>(file);
    }
    if (!sections) {
        return std::nullopt;
    }
    for (const SectionHeader& section : *sections) {
        if (section.type != SHT_NOTE || section.size > kLargestNoteSection) {
            continue;
        }
        std::vector<uint8_t> bytes(section.size);
        if (!file.Read(section.offset, bytes.data(), bytes.size())) {
            continue;
        }
        // Only a stated alignment of 8 is honoured; any other value, 0 and 1 included, is treated
        // as 4.
        const uint64_t alignment = section.alignment == 8 ? 8 : 4;
        if (auto note = FindNote(bytes, alignment, owner, type)) {
            return note;
        }
    }
    return std::nullopt;
}

}  // namespace Vorn
