/*
 * These tests build SMBIOS tables byte by byte in memory and check what the parser and the Memory
 * Device reader make of them. Structure lays out one entry, Join strings entries together and
 * EndOfTable supplies the closing one, while MemoryDeviceArea fills the fields of a type 17 entry.
 * Parse hands the bytes to ParseSMBIOSTable, and the MemoryDevice tests pass an entry it returns
 * on to ReadMemoryDevice. No state is shared between tests.
 */
#include "system/impl/smbios_table.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One structure: header, formatted area after the header, and its string set.
Bytes Structure(uint8_t type, uint16_t handle, const Bytes& formatted,
                std::initializer_list<std::string> strings) {
    // The length byte counts the four header bytes and the formatted area but not the strings, so
    // an area above 251 bytes would wrap in the cast. The handle goes low byte first: 0x1234 is
    // stored as 34 12.
    Bytes bytes = {type, static_cast<uint8_t>(4 + formatted.size()),
                   static_cast<uint8_t>(handle & 0xFF), static_cast<uint8_t>(handle >> 8)};
    bytes.insert(bytes.end(), formatted.begin(), formatted.end());
    for (const auto& text : strings) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }
    // A string set closes with an extra NUL after the last string's own, and a set without strings
    // is still two NULs. One is added here and the other below; without it the next structure
    // would start a byte early.
    if (strings.size() == 0) {
        bytes.push_back(0);
    }
    bytes.push_back(0);
    return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Type 127 marks the end of an SMBIOS table.
Bytes EndOfTable() {
    return Structure(127, 0xFFFF, {}, {});
}

// A Memory Device formatted area of the given length (counted from the structure's start).
Bytes MemoryDeviceArea(std::size_t length, uint16_t size, uint16_t speed = 3200, uint8_t serial = 1,
                       uint8_t part = 2, uint32_t extendedSize = 0) {
    // The area starts after the four header bytes, while the offsets below count from the
    // structure's start, hence each "- 4". A length under 4 would wrap this unsigned subtraction.
    Bytes area(length - 4, 0);
    auto put = [&area](std::size_t offset, uint32_t value, int width) {
        for (int i = 0; i < width; ++i) {
            // Bytes past the area are dropped, which is how a short length yields a structure that
            // ends before a field. With length 0x15 the area has 17 bytes, and the speed at 0x15
            // would start at index 17, so it is left out.
            if (offset - 4 + i < area.size()) {
                area[offset - 4 + i] = static_cast<uint8_t>(value >> (8 * i));
            }
        }
    };
    put(0x0A, 64, 2);
    put(0x0C, size, 2);
    put(0x15, speed, 2);
    // These two fields hold string numbers counted from 1, not text, so the defaults 1 and 2 pick
    // the first and second string of the set.
    put(0x18, serial, 1);
    put(0x1A, part, 1);
    put(0x1C, extendedSize, 4);
    return area;
}

std::vector<std::shared_ptr<Vorn::Hardware::Firmware::SMBIOSData>> Parse(const Bytes& table,
                                                                         uint8_t type) {
    return Vorn::Linux::ParseSMBIOSTable(table.data(), table.size(), type);
}

TEST(SMBIOSTable, ReturnsStructuresOfOneTypeWithTheirStrings) {
    // Of the three type 17 entries only the two before the end marker may be found. The type 0
    // entry in front makes the parser step over a string set it does not return.
    Bytes table =
        Join({Structure(0, 0, {1, 2}, {"vendor", "1.0"}),
              Structure(17, 0x1234, {9, 8, 7}, {"SN1", "PN1"}), Structure(17, 0x1235, {6}, {}),
              EndOfTable(), Structure(17, 0x1236, {5}, {"after the end"})});
    auto found = Parse(table, 17);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->Type(), 17);
    EXPECT_EQ(found[0]->Length(), 7);
    // The header is its four bytes read as one little-endian number: type 0x11, length 0x07, then
    // handle 0x1234 in the upper half.
    EXPECT_EQ(found[0]->header, 0x12340711u);
    EXPECT_EQ(found[0]->data, (Bytes{9, 8, 7}));
    EXPECT_EQ(*found[0]->strings, (std::vector<std::string>{"SN1", "PN1"}));
    EXPECT_TRUE(found[1]->strings->empty());
}

TEST(SMBIOSTable, SkipsStructuresWithoutAFormattedArea) {
    // The first entry has length 4, a bare header. It is left out even though it has a string, and
    // parsing goes on to the next one.
    Bytes table = Join({Structure(17, 1, {}, {"x"}), Structure(17, 2, {1}, {}), EndOfTable()});
    auto found = Parse(table, 17);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->data, Bytes{1});
}

TEST(SMBIOSTable, StopsSafelyOnTruncatedOrLyingTables) {
    Bytes good = Structure(17, 1, {1, 2}, {"ok"});
    struct Case {
        const char* what;
        Bytes table;
        std::size_t expected;
    };
    Bytes lyingLength = Structure(17, 2, {1, 2}, {"x"});
    lyingLength[1] = 200;  // formatted area claims to run past the table
    Bytes shortLength = Structure(17, 2, {1, 2}, {});
    shortLength[1] = 3;  // shorter than its own header
    Bytes unterminated = Structure(17, 2, {1}, {"abc"});
    unterminated.resize(unterminated.size() - 2);  // strings without their closing NULs
    // Each table except the empty one starts with a good entry, so an expected 1 means that what
    // came before the fault is kept. The third case has another good entry after the bad one, and
    // it must not be found: parsing ends at a length that cannot be right.
    const Case cases[] = {
        {"no end-of-table structure", good, 1},
        {"length beyond the table", Join({good, lyingLength}), 1},
        {"length below the header", Join({good, shortLength, good}), 1},
        {"string set running off the end", Join({good, unterminated}), 1},
        {"half a header", Join({good, Bytes{17, 8}}), 1},
        {"empty table", Bytes{}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parse(c.table, 17).size(), c.expected) << c.what;
    }
}

TEST(MemoryDevice, ReadsSizeWithGranularityAndExtendedSize) {
    // The size word counts megabytes, or kilobytes if bit 15 is set: 8192 gives 8192 * 1024 =
    // 8388608 KB. 0x7FFF refers to the extended field, also in megabytes, so 65536 gives 67108864
    // KB. 0xFFFF still gives a device, with size 0.
    struct Case {
        const char* what;
        uint16_t sizeWord;
        uint32_t extended;
        uint64_t expectedKb;
    } cases[] = {
        {"megabytes", 8192, 0, 8388608},
        {"kilobytes (bit 15)", 0x8000 | 512, 0, 512},
        {"extended size", 0x7FFF, 65536, 67108864},
        {"extended size ignores bit 31", 0x7FFF, 0x80000000u | 32768, 33554432},
        {"unknown", 0xFFFF, 0, 0},
    };
    for (const auto& c : cases) {
        Bytes table =
            Join({Structure(17, 1, MemoryDeviceArea(0x22, c.sizeWord, 3200, 1, 2, c.extended),
                            {"SER", "PART"}),
                  EndOfTable()});
        auto found = Parse(table, 17);
        ASSERT_EQ(found.size(), 1u);
        auto device = Vorn::Linux::ReadMemoryDevice(*found[0]);
        ASSERT_TRUE(device.has_value()) << c.what;
        EXPECT_EQ(device->sizeKb, c.expectedKb) << c.what;
        EXPECT_EQ(device->serialNumber, "SER");
        EXPECT_EQ(device->partNumber, "PART");
        EXPECT_EQ(device->speed, 3200u);
        EXPECT_EQ(device->dataWidth, 64u);
    }
}

// A size word of 0 means nothing is fitted, which is kept apart from the unknown size 0xFFFF: here
// there is no device at all.
TEST(MemoryDevice, EmptySlotGivesNoDevice) {
    Bytes table = Structure(17, 1, MemoryDeviceArea(0x22, 0), {});
    EXPECT_FALSE(Vorn::Linux::ReadMemoryDevice(*Parse(table, 17).at(0)).has_value());
}

TEST(MemoryDevice, FieldsBeyondAShortStructureAreEmpty) {
    // An old structure that ends before the speed and string fields, whose string numbers would
    // otherwise point past its strings.
    Bytes shortArea = MemoryDeviceArea(0x15, 1024);
    auto item = Parse(Structure(17, 1, shortArea, {"only"}), 17).at(0);
    auto device = Vorn::Linux::ReadMemoryDevice(*item);
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(device->sizeKb, 1048576u);
    EXPECT_EQ(device->speed, 0u);
    EXPECT_EQ(device->serialNumber, "");

    // Extended size named but the structure ends before it.
    auto noExtended = Parse(Structure(17, 1, MemoryDeviceArea(0x1C, 0x7FFF), {}), 17).at(0);
    // A length of 0x1C ends exactly where the extended size would begin, so the size counts as
    // unknown instead of being read from the strings that follow.
    EXPECT_EQ(Vorn::Linux::ReadMemoryDevice(*noExtended)->sizeKb, 0u);

    // String numbers that name no string, or string 0.
    auto badStrings =
        Parse(Structure(17, 1, MemoryDeviceArea(0x22, 1024, 0, 3, 0), {"a", "b"}), 17);
    auto badDevice = Vorn::Linux::ReadMemoryDevice(*badStrings.at(0));
    EXPECT_EQ(badDevice->serialNumber, "");
    EXPECT_EQ(badDevice->partNumber, "");
}

TEST(MemoryDevice, SpeedAboveTheWordComesFromExtendedSpeed) {
    Bytes area = MemoryDeviceArea(0x5C, 16384, 0xFFFF);
    const uint32_t extendedSpeed = 8800;
    // MemoryDeviceArea does not fill the four-byte extended speed at 0x54, so it is written here,
    // low byte first: 8800 is 0x2260, stored as 60 22 00 00. The length 0x5C leaves room for it.
    for (int i = 0; i < 4; ++i) {
        area[0x54 - 4 + i] = static_cast<uint8_t>(extendedSpeed >> (8 * i));
    }
    auto item = Parse(Structure(17, 1, area, {"S", "P"}), 17).at(0);
    EXPECT_EQ(Vorn::Linux::ReadMemoryDevice(*item)->speed, 8800u);
    // The same word in a structure too short for the extended field: unknown.
    auto shortItem = Parse(Structure(17, 1, MemoryDeviceArea(0x28, 16384, 0xFFFF), {}), 17).at(0);
    EXPECT_EQ(Vorn::Linux::ReadMemoryDevice(*shortItem)->speed, 0u);
}

}  // namespace
