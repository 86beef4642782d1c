#include "system/impl/smbios_table.h"

#include <cstring>

namespace Vorn {
namespace Linux {
namespace {

constexpr uint8_t kEndOfTable = 127;
constexpr std::size_t kHeaderSize = 4;

using Hardware::Firmware::SMBIOSData;

// Finds the end of the string set that starts at position: the index just past its closing NUL,
// or nothing when the set runs past the end of the table. The strings are added to strings when
// it is not null.
std::optional<std::size_t> ScanStrings(const uint8_t* table, std::size_t size, std::size_t position,
                                       std::vector<std::string>* strings) {
    if (position + 1 < size && table[position] == 0 && table[position + 1] == 0) {
        return position + 2;
    }
    while (position < size) {
        const void* nul = std::memchr(table + position, 0, size - position);
        if (nul == nullptr) {
            return std::nullopt;
        }
        auto end = static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - table);
        if (end == position) {
            return end + 1;  // the second NUL of the pair that closes the set
        }
        if (strings) {
            strings->emplace_back(reinterpret_cast<const char*>(table + position), end - position);
        }
        position = end + 1;
    }
    return std::nullopt;
}

uint32_t ReadLittleEndian(const std::vector<uint8_t>& data, std::size_t offset, std::size_t width) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value |= static_cast<uint32_t>(data[offset + i]) << (8 * i);
    }
    return value;
}

// A field at an offset counted from the structure's first byte; 0 when the structure ends before
// it does.
uint32_t Field(const SMBIOSData& item, std::size_t offset, std::size_t width) {
    if (offset < kHeaderSize || offset - kHeaderSize + width > item.data.size()) {
        return 0;
    }
    return ReadLittleEndian(item.data, offset - kHeaderSize, width);
}

std::string StringField(const SMBIOSData& item, std::size_t offset) {
    uint32_t number = Field(item, offset, 1);
    if (number == 0 || !item.strings || number > item.strings->size()) {
        return std::string();
    }
    return (*item.strings)[number - 1];
}

// The Size word: bit 15 set means kilobytes, clear means megabytes; 0x7FFF sends the reader to the
// Extended Size double word (megabytes, bits 0 to 30); 0xFFFF means unknown.
uint64_t ModuleSizeKb(const SMBIOSData& item, uint32_t sizeWord) {
    if (sizeWord == 0xFFFF) {
        return 0;
    }
    if (sizeWord == 0x7FFF) {
        return static_cast<uint64_t>(Field(item, 0x1C, 4) & 0x7FFFFFFF) * 1024;
    }
    if (sizeWord & 0x8000) {
        return sizeWord & 0x7FFF;
    }
    return static_cast<uint64_t>(sizeWord) * 1024;
}

}  // namespace

std::vector<std::shared_ptr<SMBIOSData>> ParseSMBIOSTable(const uint8_t* table, std::size_t size,
                                                          uint8_t type) {
    std::vector<std::shared_ptr<SMBIOSData>> found;
    std::size_t position = 0;
    while (position + kHeaderSize <= size) {
        const uint8_t itemType = table[position];
        const uint8_t length = table[position + 1];
        if (itemType == kEndOfTable || length < kHeaderSize || position + length > size) {
            break;
        }
        std::shared_ptr<SMBIOSData> item;
        if (itemType == type && length > kHeaderSize) {
            item = std::make_shared<SMBIOSData>();
            for (std::size_t i = 0; i < kHeaderSize; ++i) {
                item->header |= static_cast<uint32_t>(table[position + i]) << (8 * i);
            }
            item->data.assign(table + position + kHeaderSize, table + position + length);
            item->strings = std::make_shared<std::vector<std::string>>();
        }
        auto next =
            ScanStrings(table, size, position + length, item ? item->strings.get() : nullptr);
        if (!next) {
            break;
        }
        if (item) {
            found.push_back(std::move(item));
        }
        position = *next;
    }
    return found;
}

std::optional<Hardware::MemoryDevice> ReadMemoryDevice(const SMBIOSData& item) {
    const uint32_t sizeWord = Field(item, 0x0C, 2);
    if (sizeWord == 0) {
        return std::nullopt;
    }
    Hardware::MemoryDevice device;
    device.serialNumber = StringField(item, 0x18);
    device.partNumber = StringField(item, 0x1A);
    device.sizeKb = ModuleSizeKb(item, sizeWord);
    device.speed = Field(item, 0x15, 2);
    if (device.speed == 0xFFFF) {
        device.speed = Field(item, 0x54, 4) & 0x7FFFFFFF;  // Extended Speed
    }
    device.dataWidth = Field(item, 0x0A, 2);
    return device;
}

}  // namespace Linux
}  // namespace Vorn
