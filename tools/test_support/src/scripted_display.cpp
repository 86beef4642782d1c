/*
 * Plays an X server on a loopback TCP port as far as a script says: it accepts or refuses the
 * setup, may hold back the first client's answer, and may stop replying to requests after a given
 * number. One thread runs Serve, which polls the clients, feeds their bytes through Read and
 * answers with AnswerSetup and AnswerRequests; the client list belongs to that thread alone. The
 * counters, authorizations and flags shared with the test's thread are guarded by mutex_, and a
 * write to wake_ ends the poll after a flag has changed.
 */
#include "vorn/test_support/scripted_display.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace Vorn::Testing {

namespace {

constexpr int kFirstDisplayPort = 6000;
// The fixed part of a client's setup; the authorization name and data follow it.
constexpr std::size_t kSetupHeader = 12;
constexpr std::size_t kLargestSetup = 64 * 1024;
// The core requests XOpenDisplay waits on, answered here.
constexpr std::uint8_t kGetProperty = 20;
constexpr std::uint8_t kGetInputFocus = 43;
constexpr std::uint8_t kQueryExtension = 98;

// Low byte first, the order a client announces with 'l', which Read insists on: 0x1234 goes out as
// 0x34, 0x12.
void Put16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>(value >> 8));
}

void Put32(std::string& out, std::uint32_t value) {
    Put16(out, static_cast<std::uint16_t>(value & 0xffff));
    Put16(out, static_cast<std::uint16_t>(value >> 16));
}

std::uint16_t Get16(const std::string& in, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(in[at]) |
                                      static_cast<std::uint8_t>(in[at + 1]) << 8);
}

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
std::size_t Padded(std::size_t length) {
    return (length + 3) & ~std::size_t{3};
}

// A connection setup's answer with its 8-byte prefix; `body` a multiple of 4 bytes.
std::string WithPrefix(bool success, std::uint8_t reasonLength, const std::string& body) {
    std::string answer;
    answer.push_back(success ? 1 : 0);
    answer.push_back(static_cast<char>(reasonLength));
    Put16(answer, 11);
    Put16(answer, 0);
    // The length goes out in units of 4 bytes.
    Put16(answer, static_cast<std::uint16_t>(body.size() / 4));
    return answer + body;
}

std::string Refusal() {
    std::string reason = "refused by the test's display";
    // Taken before the padding: the text has 29 characters and is padded to 32, so the prefix says
    // 29 for the reason and 8 units for the body.
    const auto length = static_cast<std::uint8_t>(reason.size());
    reason.resize(Padded(reason.size()), '\0');
    return WithPrefix(false, length, reason);
}

// One screen of 640x480 at depth 24 with one TrueColor visual, one pixmap format.
std::string Acceptance() {
    const std::string vendor = "test";
    std::string body;
    Put32(body, 1);         // release
    Put32(body, 0x200000);  // resource id base
    Put32(body, 0x1fffff);  // resource id mask
    Put32(body, 0);         // motion buffer
    Put16(body, static_cast<std::uint16_t>(vendor.size()));
    Put16(body, 0xffff);                                                 // largest request
    body += std::string{1, 1, 0, 0, 32, 32, 8, static_cast<char>(255)};  // roots, formats, orders
    Put32(body, 0);
    body += vendor;
    body.resize(Padded(body.size()), '\0');
    body += std::string{24, 32, 32, 0, 0, 0, 0, 0};  // the pixmap format
    for (const std::uint32_t value : {0x100u, 0x20u, 0xffffffu, 0u, 0u}) {
        Put32(body, value);  // root, colormap, white, black, input mask
    }
    for (const std::uint16_t value : {640, 480, 160, 120, 1, 1}) {
        Put16(body, value);  // size in pixels and millimetres, installed colormaps
    }
    // Must be the id of the visual listed below, or the client cannot find its root window's
    // visual.
    Put32(body, 0x21);                 // root visual
    body += std::string{0, 0, 24, 1};  // backing store, save unders, depth, depths
    body += std::string{24, 0};        // the depth
    Put16(body, 1);
    Put32(body, 0);
    Put32(body, 0x21);          // the visual
    body += std::string{4, 8};  // TrueColor, bits per RGB
    Put16(body, 256);
    for (const std::uint32_t mask : {0xff0000u, 0xff00u, 0xffu, 0u}) {
        Put32(body, mask);
    }
    // The body comes to 116 bytes, so the prefix gives its length as 29.
    return WithPrefix(true, 0, body);
}

}  // namespace

struct ScriptedDisplay::Client {
    int fd = -1;
    // Bytes received but not yet taken, since a setup or request may arrive in pieces.
    std::string in;
    bool setupRead = false;
    // While set, neither the setup nor any request is answered.
    bool held = false;
    // Counts requests taken, answered or not, because the client matches a reply to its request by
    // this number. It wraps after 65535, like the 16-bit field it fills.
    std::uint16_t sequence = 0;
    std::size_t replies = 0;
};

ScriptedDisplay::ScriptedDisplay(const Script& script) : script_(script) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A negative number leaves the choice of port to the kernel; display 5 would be port 6005.
    address.sin_port = htons(script.number < 0 ? 0 : kFirstDisplayPort + script.number);
    socklen_t length = sizeof address;
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // getsockname puts the port really bound into address. A port below 6000 stands for no
    // display, so the object is then left without a name or a thread.
    if (listener_ < 0 || wake_ < 0 ||
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, SOMAXCONN) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ntohs(address.sin_port) < kFirstDisplayPort) {
        return;
    }
    name_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port) - kFirstDisplayPort);
    serving_ = std::thread([this] { Serve(); });
}

ScriptedDisplay::~ScriptedDisplay() {
    if (serving_.joinable()) {
        {
            // The flag is set before the wake-up, so that the thread finds it once awake.
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        const std::uint64_t one = 1;
        (void)!write(wake_, &one, sizeof one);
        // The thread must have ended before the descriptors it polls are closed.
        serving_.join();
    }
    for (const int fd : {listener_, wake_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

std::size_t ScriptedDisplay::Connections() {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

// Counts clients dropped after Read returned false, not those closed when the display itself ends.
std::size_t ScriptedDisplay::Ended() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
}

std::vector<ScriptedDisplay::Authorization> ScriptedDisplay::Authorizations() {
    std::lock_guard<std::mutex> lock(mutex_);
    return authorizations_;
}

void ScriptedDisplay::Release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
    }
    const std::uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
}

void ScriptedDisplay::Serve() {
    std::vector<Client> clients;
    for (;;) {
        // The first two places are fixed, so clients[i] is found at fds[i + 2]. New clients are
        // accepted only after the loop that relies on this.
        std::vector<pollfd> fds = {{wake_, POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const Client& client : clients) {
            fds.push_back({client.fd, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            continue;
        }
        // The read resets the eventfd, which would otherwise end each later poll at once. Being
        // non-blocking, it also returns when something else ended the poll.
        std::uint64_t count;
        (void)!read(wake_, &count, sizeof count);
        bool released;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (ending_) {
                break;
            }
            released = released_;
        }
        for (std::size_t i = 0; i < clients.size(); ++i) {
            Client& client = clients[i];
            if (client.held && released) {
                // If the setup is not complete yet, AnswerSetup sends nothing, and Read answers
                // when the rest arrives because held is now off.
                client.held = false;
                AnswerSetup(client);
            }
            if (fds[i + 2].revents != 0 && !Read(client)) {
                close(client.fd);
                // Only marked here: erasing it inside the loop would shift the later clients away
                // from their places in fds.
                client.fd = -1;
                std::lock_guard<std::mutex> lock(mutex_);
                ++ended_;
            }
        }
        clients.erase(std::remove_if(clients.begin(), clients.end(),
                                     [](const Client& client) { return client.fd < 0; }),
                      clients.end());
        Accept(clients);
    }
    for (const Client& client : clients) {
        close(client.fd);
    }
}

void ScriptedDisplay::Accept(std::vector<Client>& clients) {
    for (int fd; (fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) {
        std::lock_guard<std::mutex> lock(mutex_);
        Client client;
        client.fd = fd;
        // Only the first connection can be held, and only if it is accepted before Release.
        client.held = script_.holdFirstAnswer && connections_ == 0 && !released_;
        ++connections_;
        clients.push_back(client);
    }
}

// False once the client has gone, sent what is not X, or sent more than a setup may hold.
bool ScriptedDisplay::Read(Client& client) {
    char buffer[4096];
    const ssize_t got = recv(client.fd, buffer, sizeof buffer, 0);
    if (got <= 0) {
        return got < 0 && (errno == EAGAIN || errno == EINTR);  // nothing yet, or gone
    }
    client.in.append(buffer, static_cast<std::size_t>(got));
    if (!client.setupRead) {
        if (client.in.size() < kSetupHeader) {
            return true;
        }
        if (client.in[0] != 'l') {
            return false;
        }
        const std::size_t nameLength = Get16(client.in, 6), dataLength = Get16(client.in, 8);
        // For example, the name MIT-MAGIC-COOKIE-1 has 18 bytes, padded to 20; with 16 bytes of
        // data the whole setup is 12 + 20 + 16 = 48 bytes.
        const std::size_t whole = kSetupHeader + Padded(nameLength) + Padded(dataLength);
        if (whole > kLargestSetup) {
            return false;
        }
        if (client.in.size() < whole) {
            return true;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            authorizations_.push_back(
                {client.in.substr(kSetupHeader, nameLength),
                 client.in.substr(kSetupHeader + Padded(nameLength), dataLength)});
        }
        // Bytes after the setup stay, as they are the start of the first requests.
        client.in.erase(0, whole);
        client.setupRead = true;
        if (!client.held) {
            AnswerSetup(client);
            if (script_.closeAfterSetup) {
                return false;
            }
        }
    }
    AnswerRequests(client);
    return true;
}

void ScriptedDisplay::AnswerSetup(Client& client) {
    if (!client.setupRead) {
        return;  // answered once the setup is in
    }
    const std::string answer = script_.acceptSetup ? Acceptance() : Refusal();
    (void)!send(client.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
}

// Each whole request is taken; those XOpenDisplay waits on are answered while the script allows.
void ScriptedDisplay::AnswerRequests(Client& client) {
    while (client.setupRead && !client.held && client.in.size() >= 4) {
        // The length field counts units of 4 bytes, header included: 6 means 24 bytes.
        const std::size_t length = std::size_t{Get16(client.in, 2)} * 4;
        if (length < 4 || client.in.size() < length) {
            return;
        }
        const auto opcode = static_cast<std::uint8_t>(client.in[0]);
        client.in.erase(0, length);
        ++client.sequence;
        const bool asks =
            opcode == kGetProperty || opcode == kGetInputFocus || opcode == kQueryExtension;
        // Past the limit requests are still taken but get no reply, so a client waiting for one
        // stalls with its connection open.
        if (!asks || !script_.acceptSetup || client.replies >= script_.repliesBeforeStall) {
            continue;
        }
        ++client.replies;
        std::string reply(32, '\0');  // an absent extension, no property, no focus
        // 1 marks a reply. Sequence number 300 is 0x012c, so bytes 2 and 3 become 0x2c and 0x01.
        reply[0] = 1;
        reply[2] = static_cast<char>(client.sequence & 0xff);
        reply[3] = static_cast<char>(client.sequence >> 8);
        (void)!send(client.fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
}

}  // namespace Vorn::Testing
