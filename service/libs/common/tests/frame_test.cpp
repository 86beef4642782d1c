/*
 * Compares the frames that pen requests pack with frames written out by hand. Each request is
 * created, packed and asked for its type id and its BLE bytes, which some requests offer and
 * others leave empty. The checksum function and the display names of the type ids are tested
 * directly as well.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "libs/common/object/object.h"
#include "libs/common/pen/pen_battery.h"
#include "libs/common/pen/pen_connection.h"
#include "libs/common/pen/pen_heartbeat.h"
#include "libs/common/pen/pen_qx1_func.h"
#include "libs/common/pen/pen_version.h"

using namespace libs::common;

namespace {

// A frame as 00 AA BB CC, command, sub-command, n, 00, data (rest zero), checksum.
packer::Frame ExpectedFrame(std::uint8_t command, std::uint8_t sub, std::vector<std::uint8_t> data,
                            std::uint8_t checksum) {
    // Value initialisation zeroes the frame, so index 0, index 7 and the unused data bytes need no
    // assignment.
    packer::Frame frame{};
    frame[1] = 0xAA;
    frame[2] = 0xBB;
    frame[3] = 0xCC;
    frame[4] = command;
    frame[5] = sub;
    frame[6] = static_cast<std::uint8_t>(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Data starts at index 8 and the checksum sits at 64, so at most 56 data bytes fit between
        // them.
        frame[8 + i] = data[i];
    }
    // Passed in rather than computed, so that a wrong FrameChecksum cannot agree with itself.
    frame[64] = checksum;
    return frame;
}

struct PackCase {
    const char* name;
    std::function<std::shared_ptr<packer::Packer>()> create;
    std::uint32_t type;
    packer::Frame expected;
    bool writesOverBle;
};

}  // namespace

TEST(PenFrame, EachRequestPacksItsFrameAndChecksum) {
    // Each checksum is the sum of command, sub-command, data length and data: for click 0x24 +
    // 0x00 + 6 + 0x02 + 0x01 = 0x2D, and press adds another 0x02 for 0x2F.
    const std::vector<PackCase> cases = {
        {"heartbeat", [] { return pen::PenHeartbeat::Create(); }, 1,
         ExpectedFrame(0x18, 0x01, {}, 0x19), false},
        {"connection", [] { return pen::PenConnection::Create(); }, 2,
         ExpectedFrame(0x20, 0x00, {}, 0x20), false},
        {"battery", [] { return pen::PenBattery::Create(); }, 3,
         ExpectedFrame(0x20, 0x02, {}, 0x22), false},
        {"version", [] { return pen::PenVersion::Create(); }, 4,
         ExpectedFrame(0x20, 0x04, {}, 0x24), true},
        {"click", [] { return pen::PenQX1FuncClick::Create(); }, 5,
         ExpectedFrame(0x24, 0x00, {0x02, 0x00, 0x00, 0x00, 0x00, 0x01}, 0x2D), true},
        {"press", [] { return pen::PenQX1FuncPress::Create(); }, 6,
         ExpectedFrame(0x24, 0x00, {0x02, 0x02, 0x00, 0x00, 0x00, 0x01}, 0x2F), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto message = c.create();
        EXPECT_EQ(c.expected, message->Pack());
        EXPECT_EQ(c.type, std::dynamic_pointer_cast<object::Object>(message)->GetType());
        auto bytes = message->Bytes();
        if (c.writesOverBle) {
            ASSERT_NE(nullptr, bytes.data);
            ASSERT_EQ(64u, bytes.size);
            // The BLE bytes are the frame without its leading 0x00, so byte 0 there is 0xAA and
            // byte 63 the checksum.
            EXPECT_TRUE(std::equal(bytes.data, bytes.data + 64, c.expected.begin() + 1));
        } else {
            EXPECT_EQ(nullptr, bytes.data);
            EXPECT_EQ(0u, bytes.size);
        }
    }
}

TEST(PenFrame, ChecksumKeepsTheLowEightBits) {
    const std::uint8_t data[] = {0xFF, 0xFF, 0x10};
    // 0x22 + 0x03 + 3 + 0xFF + 0xFF + 0x10 = 0x236
    EXPECT_EQ(0x36, packer::FrameChecksum(0x22, 0x03, data, 3));
    // A null pointer is allowed when the count is 0, leaving just 0x20 + 0x04.
    EXPECT_EQ(0x24, packer::FrameChecksum(0x20, 0x04, nullptr, 0));
}

TEST(PenFrame, DisplayNamesOfTheTypeIds) {
    EXPECT_EQ("unknown object type", object::ObjectTypeName(0));
    EXPECT_EQ("pen battery", object::ObjectTypeName(3));
    EXPECT_EQ("voice", object::ObjectTypeName(11));
    EXPECT_EQ("dfu respond", object::ObjectTypeName(22));
    EXPECT_EQ("dfu transport", object::ObjectTypeName(23));
    // Click and press, types 5 and 6, have an empty name just like the unknown 99, while 0 has a
    // text of its own.
    EXPECT_EQ("", object::ObjectTypeName(5));
    EXPECT_EQ("", object::ObjectTypeName(6));
    EXPECT_EQ("", object::ObjectTypeName(99));
}
