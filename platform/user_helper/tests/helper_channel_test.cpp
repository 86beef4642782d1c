#include "vorn/user_helper/helper_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <string>

namespace {

using Vorn::UserHelpers::ChannelResult;

// A socket pair, both ends closed when it goes.
class Channel {
public:
    Channel() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_); }
    ~Channel() {
        CloseEnd(0);
        CloseEnd(1);
    }
    int End(int which) const { return ends_[which]; }
    void CloseEnd(int which) {
        if (ends_[which] >= 0) {
            close(ends_[which]);
            ends_[which] = -1;
        }
    }

private:
    int ends_[2] = {-1, -1};
};

Vorn::UserHelpers::ChannelDeadline Soon() {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
}

TEST(HelperChannel, CarriesMessagesUpToTheBoundWhole) {
    Channel channel;
    for (const std::string& sent : {std::string(), std::string("I"),
                                    std::string(Vorn::UserHelpers::kLargestHelperMessage, 'x')}) {
        // The largest message outgrows the socket's buffer: it is read while it is written.
        auto sending = std::async(std::launch::async, [&] {
            return Vorn::UserHelpers::SendHelperMessage(channel.End(0), sent, Soon());
        });
        std::string received = "left over";
        EXPECT_EQ(Vorn::UserHelpers::ReceiveHelperMessage(channel.End(1), received, Soon()),
                  ChannelResult::Done);
        EXPECT_EQ(sending.get(), ChannelResult::Done);
        EXPECT_EQ(received, sent);
    }
}

// What the other end does wrong or leaves undone ends a wait with its reason, never later than
// the deadline.
TEST(HelperChannel, EndsEveryWaitWithItsReason) {
    struct Case {
        const char* name;
        std::string bytes;  // what the other end writes before it closes, or stays
        bool closes;
        ChannelResult expected;
    };
    const Case cases[] = {
        {"nothing comes", "", false, ChannelResult::TimedOut},
        {"half a length comes", std::string("\x01\x00", 2), false, ChannelResult::TimedOut},
        {"a length without its message",
         std::string("\x05\x00\x00\x00"
                     "ab",
                     6),
         false, ChannelResult::TimedOut},
        {"the other end goes", "", true, ChannelResult::Closed},
        {"the other end goes within a message",
         std::string("\x05\x00\x00\x00"
                     "ab",
                     6),
         true, ChannelResult::Closed},
        {"a length above the bound", std::string("\x01\x00\x01\x00", 4), false,
         ChannelResult::Broken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Channel channel;
        ASSERT_EQ(write(channel.End(0), c.bytes.data(), c.bytes.size()),
                  static_cast<ssize_t>(c.bytes.size()));
        if (c.closes) {
            channel.CloseEnd(0);
        }
        std::string received;
        EXPECT_EQ(Vorn::UserHelpers::ReceiveHelperMessage(channel.End(1), received, Soon()),
                  c.expected);
    }
}

TEST(HelperChannel, RefusesToSendAboveTheBoundAndWaitsForNoReaderPastTheDeadline) {
    Channel channel;
    const std::string largest(Vorn::UserHelpers::kLargestHelperMessage, 'x');
    EXPECT_EQ(Vorn::UserHelpers::SendHelperMessage(channel.End(0), largest + "x", Soon()),
              ChannelResult::Broken);
    // A reader that takes nothing: once the socket is full, the writer gives up at its deadline.
    ChannelResult sent = ChannelResult::Done;
    for (int i = 0; i < 1000 && sent == ChannelResult::Done; ++i) {
        sent = Vorn::UserHelpers::SendHelperMessage(channel.End(0), largest, Soon());
    }
    EXPECT_EQ(sent, ChannelResult::TimedOut);
    channel.CloseEnd(1);
    EXPECT_EQ(Vorn::UserHelpers::SendHelperMessage(channel.End(0), "I", Soon()),
              ChannelResult::Closed);
}

// Each end may set its own bound: the program's larger requests pass where it allows them, and a
// reader's smaller bound refuses what goes beyond it without reading it.
TEST(HelperChannel, EachEndKeepsTheBoundItSets) {
    Channel channel;
    const std::string large(Vorn::UserHelpers::kLargestHelperMessage + 1, 'x');
    auto sending = std::async(std::launch::async, [&] {
        return Vorn::UserHelpers::SendHelperMessage(channel.End(0), large, Soon(), large.size());
    });
    std::string received;
    EXPECT_EQ(
        Vorn::UserHelpers::ReceiveHelperMessage(channel.End(1), received, Soon(), large.size()),
        ChannelResult::Done);
    EXPECT_EQ(sending.get(), ChannelResult::Done);
    EXPECT_EQ(received, large);
    ASSERT_EQ(Vorn::UserHelpers::SendHelperMessage(channel.End(0), "hello", Soon()),
              ChannelResult::Done);
    EXPECT_EQ(Vorn::UserHelpers::ReceiveHelperMessage(channel.End(1), received, Soon(), 4),
              ChannelResult::Broken);
}

}  // namespace
