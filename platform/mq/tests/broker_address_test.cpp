/*
 * Checks the address parser and the client id rule against accepted and refused texts, with the
 * limits of the port range and of the id length on both sides.
 */
#include <gtest/gtest.h>

#include "broker_address.h"

namespace Holv::Internal {
namespace {

TEST(BrokerAddress, ParsesHostAndPortOrRefuses) {
    struct Case {
        const char* text;
        bool valid;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"10.0.0.10:16066", true, "10.0.0.10", 16066},
        {"mq.example.invalid:1", true, "mq.example.invalid", 1},
        {"[::1]:65535", true, "::1", 65535},
        {"host:65536", false, "", 0},
        {"host:0", false, "", 0},
        {"host:", false, "", 0},
        {":1883", false, "", 0},
        {"host", false, "", 0},
        {"host:18a3", false, "", 0},
        {"host:-1", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        const auto address = ParseBrokerAddress(c.text);
        // The assertion ends the test on a mismatch, so an empty optional is not dereferenced
        // below.
        ASSERT_EQ(address.has_value(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(address->host, c.host) << c.text;
            EXPECT_EQ(address->port, c.port) << c.text;
        }
    }
}

TEST(BrokerAddress, ClientIdMustBeOneTopicLevel) {
    EXPECT_TRUE(IsClientId("0123456789abcdef0123456789abcdef"));
    EXPECT_TRUE(IsClientId("vellix_pen-1"));
    // The separator and wildcards of MQTT topics, a space, and a two-byte UTF-8 letter, whose
    // bytes are above 127, must each fail.
    for (const char* bad : {"", "a/b", "a+", "#", "a b", "\xc3\xa4"}) {
        EXPECT_FALSE(IsClientId(bad)) << bad;
    }
    // 64 characters is the longest id accepted.
    EXPECT_TRUE(IsClientId(std::string(64, 'a')));
    EXPECT_FALSE(IsClientId(std::string(65, 'a')));
}

}  // namespace
}  // namespace Holv::Internal
