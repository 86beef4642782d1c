/*
 * Feeds raw input to the parsers of pen, firmware and voice messages and checks the fields they
 * extract. Inputs consist of a length byte, a second header byte and data, so data byte 0 is input
 * byte 2. Some parsers go by the length byte and others by the size of the input alone, and the
 * tests pin down which. A rejected input gives a null pointer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "libs/common/dfu/dfu_response.h"
#include "libs/common/pen/pen_battery.h"
#include "libs/common/pen/pen_connection.h"
#include "libs/common/pen/pen_version.h"
#include "libs/common/voice/voice_packet_sbc.h"

using namespace libs::common;

namespace {

// Parser input as a dongle delivers it: length byte, 0x00, then the data padded to 57 bytes.
std::vector<std::uint8_t> Input(std::uint8_t n, std::vector<std::uint8_t> data) {
    // 59 is the two header bytes plus 57 data bytes; longer data makes the input grow instead of
    // being cut.
    std::vector<std::uint8_t> input(std::max<std::size_t>(59, data.size() + 2), 0x00);
    input[0] = n;
    std::copy(data.begin(), data.end(), input.begin() + 2);
    return input;
}

template <class Message>
std::shared_ptr<Message> ParseAs(const std::vector<std::uint8_t>& input) {
    auto message = Message::Create();
    // The cast passes a null result through, so a rejected input and a result of another type both
    // show up as null.
    return std::dynamic_pointer_cast<Message>(message->Parse(input.data(), input.size()));
}

}  // namespace

TEST(PenConnectionParse, StateAndFromFollowTheModelAndLinkBytes) {
    // In these cases state is 2 when the connected byte is 1 and otherwise 1. The value of from
    // adds 1 for model '0' and 2 for a set link byte, so '0' with link 1 gives 3 and '9' with link
    // 1 gives 2.
    struct Case {
        std::uint8_t connected, model, link;
        int state, from;
    } cases[] = {
        {0x01, '0', 0x01, 2, 3}, {0x01, '0', 0x00, 2, 1}, {0x01, '9', 0x00, 2, 0},
        {0x01, '9', 0x01, 2, 2}, {0x00, '0', 0x01, 1, 3}, {0x00, 0x00, 0x00, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.connected) << " " << c.model << " " << int(c.link));
        // The length byte is 0 and the input is still accepted, so this parser must not depend on
        // it. Model is data byte 7 and link data byte 8.
        auto parsed =
            ParseAs<pen::PenConnection>(Input(0, {c.connected, 0, 0, 0, 0, 0, 0, c.model, c.link}));
        ASSERT_NE(nullptr, parsed);
        EXPECT_EQ(c.state, parsed->state());
        EXPECT_EQ(c.from, parsed->from());
    }
    // Before parsing, both fields hold values that none of the parsed cases give.
    auto fresh = pen::PenConnection::Create();
    EXPECT_EQ(0, fresh->state());
    EXPECT_EQ(-1, fresh->from());
}

TEST(PenConnectionParse, InputWithoutDataByteEightIsRejected) {
    // Ten bytes leave data bytes 0 to 7, so the model is there but the link byte is missing,
    // although the length byte claims 9.
    const std::vector<std::uint8_t> shortInput = {9, 0, 1, 0, 0, 0, 0, 0, 0, '0'};
    EXPECT_EQ(nullptr, ParseAs<pen::PenConnection>(shortInput));
    EXPECT_EQ(nullptr, pen::PenConnection::Create()->Parse(nullptr, 0));
}

TEST(PenBatteryParse, LengthByteDecides) {
    auto full = ParseAs<pen::PenBattery>(Input(1, {0x64}));
    ASSERT_NE(nullptr, full);
    EXPECT_EQ(100, full->percentage());
    // The data byte is present here, but a length of 0 says there is none.
    EXPECT_EQ(nullptr, ParseAs<pen::PenBattery>(Input(0, {0x64})));
    // A length that claims more than the input holds, and inputs cut before the data.
    EXPECT_EQ(nullptr, ParseAs<pen::PenBattery>(std::vector<std::uint8_t>{2, 0, 0x50}));
    EXPECT_EQ(nullptr, ParseAs<pen::PenBattery>(std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(nullptr, ParseAs<pen::PenBattery>(std::vector<std::uint8_t>{}));
}

TEST(PenVersionParse, ThreeDataBytesMakeTheVersionText) {
    auto parsed = ParseAs<pen::PenVersion>(Input(3, {1, 4, 2}));
    ASSERT_NE(nullptr, parsed);
    EXPECT_EQ("1.4.2.0", parsed->version());
    auto wide = ParseAs<pen::PenVersion>(Input(3, {255, 0, 10}));
    ASSERT_NE(nullptr, wide);
    EXPECT_EQ("255.0.10.0", wide->version());
    // Three bytes are present but only two are claimed; in the next line three are claimed and two
    // present. Both must fail.
    EXPECT_EQ(nullptr, ParseAs<pen::PenVersion>(Input(2, {1, 4, 2})));
    EXPECT_EQ(nullptr, ParseAs<pen::PenVersion>(std::vector<std::uint8_t>{3, 0, 1, 4}));
    EXPECT_EQ("", pen::PenVersion::Create()->version());
}

TEST(DFUResponseParse, KeepsTheBytesAfterTheLengthAndReplacesTheOldCopy) {
    auto response = dfu::DFUResponse::Create();
    const std::vector<std::uint8_t> first = {3, 0, 0x60, 0x01, 0x01};
    ASSERT_NE(nullptr, response->Parse(first.data(), first.size()));
    ASSERT_EQ(3u, response->Length());
    EXPECT_EQ(0x60, response->Data()[0]);
    auto dongleInput = Input(3, {0x60, 0x06, 0x01});
    ASSERT_NE(nullptr, response->Parse(dongleInput.data(), dongleInput.size()));
    // Length counts all that follows the two header bytes, padding included: 59 - 2 = 57.
    // ResponseLength is the 3 from the length byte.
    EXPECT_EQ(57u, response->Length());
    EXPECT_EQ(3u, response->ResponseLength());
    EXPECT_EQ(0x06, response->Data()[1]);

    // Rejected in turn: a length of 0, a length of 5 with a single data byte, and an input that
    // ends after its length byte.
    EXPECT_EQ(nullptr, ParseAs<dfu::DFUResponse>(Input(0, {0x60})));
    EXPECT_EQ(nullptr, ParseAs<dfu::DFUResponse>(std::vector<std::uint8_t>{5, 0, 0x60}));
    EXPECT_EQ(nullptr, ParseAs<dfu::DFUResponse>(std::vector<std::uint8_t>{1}));
}

TEST(VoicePacketParse, EndMarkerAudioAndShortInput) {
    // The marker is recognised by its first four data bytes; the 0x55 after them and the length
    // byte of 0 make no difference.
    auto end = ParseAs<voice::VoicePacketSBC>(Input(0, {0x11, 0x22, 0x33, 0x44, 0x55}));
    ASSERT_NE(nullptr, end);
    EXPECT_TRUE(end->IsEnd());
    EXPECT_EQ(0u, end->AudioLength());
    EXPECT_GT(end->ArrivalTime(), 0);

    std::vector<std::uint8_t> data(57);
    // Each data byte holds its own index, so the audio values below tell where they came from:
    // audio byte 0 is data byte 2, and audio byte 54 is data byte 56.
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i);
    }
    auto audio = ParseAs<voice::VoicePacketSBC>(Input(57, data));
    ASSERT_NE(nullptr, audio);
    EXPECT_FALSE(audio->IsEnd());
    ASSERT_EQ(55u, audio->AudioLength());
    EXPECT_EQ(2, audio->Audio()[0]);
    EXPECT_EQ(56, audio->Audio()[54]);

    // Audio needs data bytes up to 56; a short input that is no end marker is rejected.
    const std::vector<std::uint8_t> cut = {57, 0, 1, 2, 3, 4, 5};
    EXPECT_EQ(nullptr, ParseAs<voice::VoicePacketSBC>(cut));
    // The same marker with no padding is enough, although it is far too short for audio.
    const std::vector<std::uint8_t> shortEnd = {4, 0, 0x11, 0x22, 0x33, 0x44};
    auto endOnly = ParseAs<voice::VoicePacketSBC>(shortEnd);
    ASSERT_NE(nullptr, endOnly);
    EXPECT_TRUE(endOnly->IsEnd());
}
