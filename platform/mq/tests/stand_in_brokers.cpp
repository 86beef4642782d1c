/*
 * Plays the broker's side of an MQTT session over a raw loopback socket, so that a client can be
 * sent messages of any size. The constructor opens the listener and starts one thread, which takes
 * connections one after another and walks each through connect, subscribe and publish. Packets are
 * read whole, and each wait for input goes through the same sliced poll, so the stopping flag set
 * by the destructor ends the thread wherever it waits for input.
 */
#include "stand_in_brokers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace Holv {
namespace Testing {
namespace {

// The longest a single wait goes on before the stopping flag is looked at again.
constexpr int kWaitSliceMs = 50;
// Packet types as ReadPacket yields them, the upper four bits of the first byte: 0x10 gives 1 and
// 0x82 gives 8.
constexpr std::uint8_t kConnect = 1;
constexpr std::uint8_t kSubscribe = 8;

// A listening socket on a free port of 127.0.0.1.
int Listen(int backlog, int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in address is still zero, so bind picks a free one and getsockname writes it back
    // for the caller.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        throw std::runtime_error("no listening socket for a stand-in broker");
    }
    port = ntohs(address.sin_port);
    return fd;
}

std::string LoopbackHost(int port) {
    return "127.0.0.1:" + std::to_string(port);
}

// Waits in slices until fd can be read; false on a stop.
bool AwaitReadable(int fd, const std::atomic<bool>& stopping) {
    pollfd poller{fd, POLLIN, 0};
    while (!stopping) {
        // A hang-up or an error also makes poll return more than 0; the read that follows then
        // finds the end.
        if (poll(&poller, 1, kWaitSliceMs) > 0) {
            return true;
        }
    }
    return false;
}

bool ReadExactly(int fd, std::string& into, std::size_t size, const std::atomic<bool>& stopping) {
    into.resize(size);
    std::size_t done = 0;
    while (done < size) {
        if (!AwaitReadable(fd, stopping)) {
            return false;
        }
        // A read may bring only part of what was asked for, hence the loop. An end of stream
        // midway fails the whole read, while a size of 0 succeeds without touching the socket.
        const ssize_t got = read(fd, into.data() + done, size - done);
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

struct Packet {
    std::uint8_t type = 0;
    std::string body;
};

// One MQTT packet: its type and what follows the fixed header; nothing at the end or on a stop.
std::optional<Packet> ReadPacket(int fd, const std::atomic<bool>& stopping) {
    std::string byte;
    if (!ReadExactly(fd, byte, 1, stopping)) {
        return std::nullopt;
    }
    Packet packet;
    packet.type = static_cast<std::uint8_t>(byte[0]) >> 4;
    std::size_t length = 0;
    // Seven bits per byte, lowest first, with the top bit set while more follow, in at most four
    // bytes: 0xC1 0x02 is 65 + 2 * 128 = 321.
    for (int shift = 0; shift < 28; shift += 7) {
        if (!ReadExactly(fd, byte, 1, stopping)) {
            return std::nullopt;
        }
        length |= static_cast<std::size_t>(byte[0] & 0x7F) << shift;
        if ((byte[0] & 0x80) == 0) {
            break;
        }
    }
    if (!ReadExactly(fd, packet.body, length, stopping)) {
        return std::nullopt;
    }
    return packet;
}

std::string VariableLength(std::size_t value) {
    std::string bytes;
    // Runs at least once, so that 0 still yields one byte; 321 gives 0xC1 0x02.
    do {
        std::uint8_t digit = value % 128;
        value /= 128;
        bytes.push_back(static_cast<char>(value > 0 ? digit | 0x80 : digit));
    } while (value > 0);
    return bytes;
}

std::string TwoBytes(std::size_t value) {
    // High byte first: 300 becomes 0x01 0x2C.
    return {static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

// Reads the variable length that starts at `at` and moves past it.
std::size_t ReadVariableLength(const std::string& body, std::size_t& at) {
    std::size_t value = 0;
    for (int shift = 0; at < body.size() && shift < 28; shift += 7) {
        const auto digit = static_cast<std::uint8_t>(body[at++]);
        value |= static_cast<std::size_t>(digit & 0x7F) << shift;
        if ((digit & 0x80) == 0) {
            break;
        }
    }
    return value;
}

// The first topic filter of a SUBSCRIBE body: packet id, properties, then the filter.
std::string SubscribedTopic(const std::string& body) {
    std::size_t at = 2;
    // The right side is evaluated first, so `at` is already past the length bytes when the length
    // is added: with no properties it goes from 2 to 3.
    at += ReadVariableLength(body, at);
    if (at + 2 > body.size()) {
        return {};
    }
    const std::size_t length =
        static_cast<std::uint8_t>(body[at]) << 8 | static_cast<std::uint8_t>(body[at + 1]);
    return body.substr(at + 2, length);
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a client that has gone into an error return; otherwise SIGPIPE would
        // end the test program.
        const ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

// A PUBLISH at QoS 0 with no properties.
std::string Publish(const std::string& topic, const std::string& payload) {
    // The zero byte is the empty property list. Topic "t" with payload "hi" makes a body of 2 + 1
    // + 1 + 2 = 6 bytes.
    const std::string body = TwoBytes(topic.size()) + topic + '\0' + payload;
    return '\x30' + VariableLength(body.size()) + body;
}

}  // namespace

CarelessBroker::CarelessBroker(std::vector<std::string> messages) : messages_(std::move(messages)) {
    // Listening before the thread starts, so the port is known and clients can connect as soon as
    // the constructor returns.
    listener_ = Listen(4, port_);
    thread_ = std::thread([this] { Serve(); });
}

CarelessBroker::~CarelessBroker() {
    stopping_ = true;
    // Joined before the listener is closed, because the thread still polls and accepts on that
    // descriptor.
    thread_.join();
    close(listener_);
}

std::string CarelessBroker::Host() const {
    return LoopbackHost(port_);
}

void CarelessBroker::Serve() {
    while (AwaitReadable(listener_, stopping_)) {
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            ServeClient(connection);
            close(connection);
        }
    }
}

void CarelessBroker::ServeClient(int connection) {
    const auto connect = ReadPacket(connection, stopping_);
    // The reply is a CONNACK with three bytes after its header: no session present, success, no
    // properties.
    if (!connect || connect->type != kConnect || !WriteAll(connection, {'\x20', 3, 0, 0, 0})) {
        return;
    }
    std::optional<Packet> packet;
    do {
        packet = ReadPacket(connection, stopping_);
    } while (packet && packet->type != kSubscribe);
    // The first two bytes are the packet id, which the SUBACK has to repeat.
    if (!packet || packet->body.size() < 2) {
        return;
    }
    const std::string topic = SubscribedTopic(packet->body);
    // SUBACK: the packet id, no properties, QoS 1 granted.
    if (!WriteAll(connection, std::string{'\x90', 4} + packet->body.substr(0, 2) + '\0' + '\x01')) {
        return;
    }
    for (const auto& message : messages_) {
        if (!WriteAll(connection, Publish(topic, message))) {
            return;
        }
    }
    // Keeps the connection open and discards what the client sends; returning here would close it,
    // and the client would see a lost link.
    while (ReadPacket(connection, stopping_)) {
    }
}

}  // namespace Testing
}  // namespace Holv
