/*
 * Checks the bytes exchanged in an upgrade without a device: requests, the frame around them, data
 * packets, and the parsing of responses. Expected bytes are written out literally, so a change of
 * layout shows up as a failure here. The packing tests build objects, copy what Bytes returns and
 * compare; the parser tests also feed short and unknown input.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libs/dfu/dfu_control.h"
#include "libs/dfu/dfu_ctrl_command.h"
#include "libs/dfu/dfu_ctrl_response.h"
#include "libs/dfu/dfu_packet.h"

using namespace libs::common;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Copies the bytes, since PackedBytes is a pointer and a size into storage the packed object
// keeps.
Bytes ToVector(packer::PackedBytes bytes) {
    return Bytes(bytes.data, bytes.data + bytes.size);
}

// Holds a factory rather than a finished command: an initializer list copies its elements, which a
// unique_ptr member would forbid.
struct CommandCase {
    const char* name;
    std::function<std::unique_ptr<dfu::DFUCtrlCommand>()> create;
    Bytes bytes;
};

}  // namespace

TEST(DFUCtrlCommand, EachRequestHasItsBytes) {
    const std::vector<CommandCase> cases = {
        {"select dat", [] { return std::make_unique<dfu::DFUCtrlSelectDat>(); }, {0x06, 0x01}},
        {"select bin", [] { return std::make_unique<dfu::DFUCtrlSelectBin>(); }, {0x06, 0x02}},
        {"set prn", [] { return std::make_unique<dfu::DFUCtrlSetPrn>(); }, {0x02, 0x00, 0x00}},
        {"create dat 300",
         [] { return std::make_unique<dfu::DFUCtrlCreateDat>(300); },
         {0x01, 0x01, 0x2C, 0x01, 0x00, 0x00}},
        {"create bin 0x12345678",
         [] { return std::make_unique<dfu::DFUCtrlCreateBin>(0x12345678); },
         {0x01, 0x02, 0x78, 0x56, 0x34, 0x12}},
        // Only the low 32 bits of the size travel.
        {"create bin over 4 GiB",
         [] { return std::make_unique<dfu::DFUCtrlCreateBin>(0x1000000FFull); },
         {0x01, 0x02, 0xFF, 0x00, 0x00, 0x00}},
        {"checksum", [] { return std::make_unique<dfu::DFUCtrlCalChecksum>(); }, {0x03}},
        {"execute", [] { return std::make_unique<dfu::DFUCtrlExecute>(); }, {0x04}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary command lives until the end of this full expression, long enough for
        // ToVector to copy its bytes.
        EXPECT_EQ(c.bytes, ToVector(c.create()->Bytes()));
    }
}

TEST(DFUControl, PacksTheRequestIntoTheDongleFrameAndTheBleValue) {
    auto control = dfu::DFUControl::Create(std::make_unique<dfu::DFUCtrlExecute>());
    EXPECT_EQ(object::kDFUControl, control->GetType());
    const packer::Frame frame = control->Pack();
    const Bytes header(frame.begin(), frame.begin() + 8);
    // Four fixed bytes, then 0x22 and 0x00, the request length 1 and a zero byte; the data area
    // starts at index 8.
    EXPECT_EQ((Bytes{0x00, 0xAA, 0xBB, 0xCC, 0x22, 0x00, 0x01, 0x00}), header);
    EXPECT_EQ(0x04, frame[8]);
    for (std::size_t i = 9; i < 64; ++i) {
        ASSERT_EQ(0x00, frame[i]) << "data byte " << i;
    }
    // The low byte of the sum from index 4 up to the checksum: 0x22 + 0x00 + 0x01 + 0x04 = 0x27.
    EXPECT_EQ(0x27, frame[64]);

    // Over Bluetooth LE: the data area and the checksum, 57 bytes.
    const Bytes value = ToVector(control->Bytes());
    ASSERT_EQ(57u, value.size());
    // The frame has 65 bytes, so dropping the 8 header bytes leaves 56 of data and 1 of checksum.
    EXPECT_EQ(Bytes(frame.begin() + 8, frame.end()), value);

    auto create = dfu::DFUControl::Create(std::make_unique<dfu::DFUCtrlCreateDat>(300));
    const packer::Frame createFrame = create->Pack();
    EXPECT_EQ(6, createFrame[6]);
    EXPECT_EQ((Bytes{0x01, 0x01, 0x2C, 0x01, 0x00, 0x00}),
              Bytes(createFrame.begin() + 8, createFrame.begin() + 14));
    // 300 is 0x012C; its bytes 2C and 01 count separately in the sum, which comes to 0x57.
    EXPECT_EQ((0x22 + 0x00 + 0x06 + 0x01 + 0x01 + 0x2C + 0x01) & 0xFF, createFrame[64]);
}

TEST(DFUPacket, PacksItsDataAndClearsWhatAnEarlierChunkLeft) {
    auto packet = dfu::DFUPacket::Create();
    EXPECT_EQ(object::kDFUPacket, packet->GetType());
    const Bytes zeros(50, 0x00);
    ASSERT_EQ(50u, packet->SetData(zeros.data(), zeros.size()));
    packer::Frame frame = packet->Pack();
    EXPECT_EQ(0x22, frame[4]);
    EXPECT_EQ(0x03, frame[5]);
    EXPECT_EQ(50, frame[6]);
    EXPECT_EQ(0x57, frame[64]);

    // 0xFF fills the whole data area, so anything the 3-byte packet failed to overwrite would show
    // in the zero check below and in the checksum.
    const Bytes full(56, 0xFF);
    ASSERT_EQ(56u, packet->SetData(full.data(), full.size()));
    packet->Pack();
    const Bytes tail = {0x01, 0x02, 0x03};
    packet->SetData(tail.data(), tail.size());
    frame = packet->Pack();
    EXPECT_EQ(3, frame[6]);
    EXPECT_EQ(tail, Bytes(frame.begin() + 8, frame.begin() + 11));
    EXPECT_EQ(Bytes(53, 0x00), Bytes(frame.begin() + 11, frame.begin() + 64));
    EXPECT_EQ((0x22 + 0x03 + 3 + 1 + 2 + 3) & 0xFF, frame[64]);
    // Over Bluetooth LE the data alone.
    EXPECT_EQ(tail, ToVector(packet->Bytes()));

    // More than a frame holds is cut to 56 bytes.
    const Bytes tooMany(60, 0x11);
    EXPECT_EQ(56u, packet->SetData(tooMany.data(), tooMany.size()));
    EXPECT_EQ(56u, packet->Bytes().size);
}

TEST(DFUCtrlResponseParse, KnownResponsesAndTheirParameters) {
    // Offset 64 00 00 00 is 100 and the CRC 07 00 00 00 is 7, low byte first. This is the shortest
    // complete checksum response, 11 bytes.
    const Bytes checksum = {0x60, 0x03, 0x01, 0x64, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00};
    auto parsed = dfu::ParseCtrlResponse(checksum.data(), checksum.size());
    auto crc = std::dynamic_pointer_cast<dfu::DFUCtrlCalChecksumResponse>(parsed);
    ASSERT_NE(nullptr, crc);
    EXPECT_EQ(3, crc->opcode);
    EXPECT_TRUE(crc->success);
    EXPECT_EQ(100u, crc->offset);
    EXPECT_EQ(7u, crc->crc32);

    // Maximum size, offset and CRC in that order: 00 10 00 00 is 0x1000, or 4096.
    const Bytes select = {0x60, 0x06, 0x01, 0x00, 0x10, 0x00, 0x00, 0x20,
                          0x00, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12};
    auto selected = std::dynamic_pointer_cast<dfu::DFUCtrlSelectResponse>(
        dfu::ParseCtrlResponse(select.data(), select.size()));
    ASSERT_NE(nullptr, selected);
    EXPECT_TRUE(selected->success);
    EXPECT_EQ(4096u, selected->maxSize);
    EXPECT_EQ(32u, selected->offset);
    EXPECT_EQ(0x12345678u, selected->crc32);

    struct Case {
        Bytes bytes;
        int opcode;
        bool success;
    };
    // Three bytes suffice for these. A result byte of 1 means success; 0x05, 0x08 and 0x0A must
    // all come out as failure.
    const std::vector<Case> cases = {
        {{0x60, 0x01, 0x01}, 1, true},
        {{0x60, 0x01, 0x05}, 1, false},
        {{0x60, 0x02, 0x01}, 2, true},
        {{0x60, 0x04, 0x01}, 4, true},
        {{0x60, 0x04, 0x0A}, 4, false},
        {{0x60, 0x06, 0x01}, 6, true},
        // A failed checksum request carries no offset and CRC.
        {{0x60, 0x03, 0x08}, 3, false},
    };
    for (const auto& c : cases) {
        auto response = dfu::ParseCtrlResponse(c.bytes.data(), c.bytes.size());
        ASSERT_NE(nullptr, response) << testing::PrintToString(c.bytes);
        EXPECT_EQ(c.opcode, response->opcode);
        EXPECT_EQ(c.success, response->success);
    }
    // A select response without its parameters leaves them at 0 (maximum size unknown).
    auto bare = std::dynamic_pointer_cast<dfu::DFUCtrlSelectResponse>(
        dfu::ParseCtrlResponse(select.data(), 3));
    ASSERT_NE(nullptr, bare);
    EXPECT_EQ(0u, bare->maxSize);
}

TEST(DFUCtrlResponseParse, UnknownOrShortBytesGiveNothing) {
    // In order: no bytes, a missing result byte, an unknown opcode and a wrong first byte; the
    // last two lack complete checksum parameters.
    const std::vector<Bytes> rejected = {
        {},
        {0x60, 0x01},
        {0x60, 0x05, 0x01},
        {0x20, 0x01, 0x01},
        // A successful checksum response cut before its offset and CRC are complete.
        {0x60, 0x03, 0x01, 0x64, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00},
        {0x60, 0x03, 0x01},
    };
    for (const auto& bytes : rejected) {
        EXPECT_EQ(nullptr, dfu::ParseCtrlResponse(bytes.data(), bytes.size()))
            << testing::PrintToString(bytes);
    }
    // A count of 11 is enough for a response, so the null pointer alone must cause the rejection.
    EXPECT_EQ(nullptr, dfu::ParseCtrlResponse(nullptr, 11));

    // The count bounds the read: bytes past it are never looked at.
    const Bytes checksum = {0x60, 0x03, 0x01, 0x64, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00};
    // The eleventh byte exists in the vector, but with a count of 10 the response must be treated
    // as cut off.
    EXPECT_EQ(nullptr, dfu::ParseCtrlResponse(checksum.data(), 10));
}

TEST(DFUCtrlName, OpcodeNames) {
    EXPECT_EQ("DFU_CTRL_CREATE", dfu::GetCtrlName(1));
    EXPECT_EQ("DFU_CTRL_SET_PRN", dfu::GetCtrlName(2));
    EXPECT_EQ("DFU_CTRL_CAL_CHECKSUM", dfu::GetCtrlName(3));
    EXPECT_EQ("DFU_CTRL_EXECUTE", dfu::GetCtrlName(4));
    EXPECT_EQ("DFU_CTRL_SELECT", dfu::GetCtrlName(6));
    EXPECT_EQ("DFU_CTRL_UNKNOWN", dfu::GetCtrlName(5));
    // 0 is the controller's value for nothing awaited, so its log line can ask for this name.
    EXPECT_EQ("DFU_CTRL_UNKNOWN", dfu::GetCtrlName(0));
    EXPECT_EQ("DFU_CTRL_UNKNOWN", dfu::GetCtrlName(-1));
}
