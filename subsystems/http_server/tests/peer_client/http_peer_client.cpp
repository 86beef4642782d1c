// A client of the local server that runs as another account: it drops to the uid and gid it is
// given before it opens any socket, then plays one of the ways a local user may approach the
// server. Tests start it as root. It prints its findings on standard output, one line each.
//
//   http_peer_client UID GID request PORT SOURCE_ADDRESS SOURCE_PORT PATH
//       a WebSocket upgrade request from SOURCE_ADDRESS:SOURCE_PORT (0: any port); prints the
//       HTTP status of the answer (0: none)
//   http_peer_client UID GID get PORT PATH
//       a plain HTTP GET of PATH from 127.0.0.1; prints the HTTP status of the answer (0: none)
//   http_peer_client UID GID reuse-port PORT PATH
//       connects from 127.0.0.1 and closes first (its socket stays behind in TIME_WAIT), then sends
//       the request above from 127.0.0.2 with the same source port; prints the status
//   http_peer_client UID GID await PORT PATH
//       connects from 127.0.0.1 and prints "connected", then sends a plain HTTP GET of PATH; prints
//       the HTTP status of the answer, "closed" when the server closes the connection unanswered,
//       or 0 when nothing comes in time
//   http_peer_client UID GID hold PORT COUNT
//       opens COUNT connections that send nothing, prints "held N" (N connected) and keeps them
//       until standard input ends
//   http_peer_client UID GID churn PORT THREADS
//       on THREADS threads, opens connections one after another, each sending a GET of / and
//       closing without waiting for the answer; prints "churning" once every thread has opened
//       one, and goes on until standard input ends
//   http_peer_client UID GID keep PORT PATH
//       keeps one connection open and prints "connected"; for each line on standard input sends
//       a GET of PATH on it and prints the HTTP status of the answer, or "closed" once the server
//       has closed the connection; ends with standard input
//   http_peer_client UID GID listen PORT PATH
//       opens a WebSocket on PATH and prints the HTTP status of the answer; once open, prints
//       "text T" for each text T the server sends and "closed" when the server closes the
//       connection, answers pings, and sends the text T for each line "send T" on standard input;
//       ends with standard input or the connection
#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kAnswerWaitMs = 10000;

bool DropTo(uid_t uid, gid_t gid) {
    return setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 &&
           setresuid(uid, uid, uid) == 0 && geteuid() == uid && getegid() == gid;
}

sockaddr_in Address(const char* text, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, text, &address.sin_addr);
    return address;
}

// A socket bound to `source` and connected to the server; -1 when either fails.
int ConnectFrom(const sockaddr_in& source, std::uint16_t serverPort) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const sockaddr_in server = Address("127.0.0.1", serverPort);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof(source)) != 0 ||
        connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof(server)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::uint16_t SourcePort(int fd) {
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
}

bool SendAll(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t count = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

// Reads until the end of the answer's header, the end of the connection, or the time-out; `closed`
// tells whether the connection ended.
std::string ReadHeader(int fd, bool* closed = nullptr) {
    std::string answer;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
    while (answer.find("\r\n\r\n") == std::string::npos && answer.size() < 64 * 1024) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wait{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buffer[4096];
        const ssize_t count = recv(fd, buffer, sizeof(buffer), 0);
        if (count <= 0) {
            if (closed) {
                *closed = true;
            }
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(count));
    }
    return answer;
}

int StatusOf(const std::string& answer) {
    if (answer.compare(0, 9, "HTTP/1.1 ") != 0 || answer.size() < 12) {
        return 0;
    }
    return std::atoi(answer.substr(9, 3).c_str());
}

constexpr const char* kUpgradeHeaders =
    "Upgrade: websocket\r\n"
    "Connection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
    "Sec-WebSocket-Version: 13\r\n";

// The status of the answer to a GET of `path` with the extra header lines given.
int GetStatus(int fd, std::uint16_t serverPort, const std::string& path,
              const std::string& headers) {
    const std::string request = "GET " + path +
                                " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(serverPort) +
                                "\r\n" + headers + "\r\n";
    return SendAll(fd, request) ? StatusOf(ReadHeader(fd)) : 0;
}

int Request(std::uint16_t serverPort, const char* sourceAddress, std::uint16_t sourcePort,
            const std::string& path, const std::string& headers = kUpgradeHeaders) {
    const int fd = ConnectFrom(Address(sourceAddress, sourcePort), serverPort);
    if (fd < 0) {
        std::perror("connect");
        return 0;
    }
    const int status = GetStatus(fd, serverPort, path, headers);
    close(fd);
    return status;
}

// Leaves a connection of this account in TIME_WAIT on 127.0.0.1 and returns its source port: this
// side closes first, and the server's close is awaited.
int LeaveTimeWait(std::uint16_t serverPort) {
    const int fd = ConnectFrom(Address("127.0.0.1", 0), serverPort);
    if (fd < 0) {
        std::perror("connect");
        return -1;
    }
    const std::uint16_t port = SourcePort(fd);
    shutdown(fd, SHUT_WR);
    ReadHeader(fd);  // whatever the server says, until it closes its side
    close(fd);
    return port;
}

// A connection from 127.0.0.1, told as "connected"; -1 (told as "0") when there is none.
int ConnectAndTell(std::uint16_t serverPort) {
    const int fd = ConnectFrom(Address("127.0.0.1", 0), serverPort);
    if (fd < 0) {
        std::perror("connect");
        std::printf("0\n");
    } else {
        std::printf("connected\n");
    }
    std::fflush(stdout);
    return fd;
}

std::string PlainGet(std::uint16_t serverPort, const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(serverPort) +
           "\r\n\r\n";
}

void Await(std::uint16_t serverPort, const std::string& path) {
    const int fd = ConnectAndTell(serverPort);
    if (fd < 0) {
        return;
    }
    bool closed = !SendAll(fd, PlainGet(serverPort, path));  // fails once the server has closed
    const int status = closed ? 0 : StatusOf(ReadHeader(fd, &closed));
    if (status == 0 && closed) {
        std::printf("closed\n");
    } else {
        std::printf("%d\n", status);
    }
    close(fd);
}

int Hold(std::uint16_t serverPort, int count) {
    std::vector<int> held;
    for (int index = 0; index < count; ++index) {
        const int fd = ConnectFrom(Address("127.0.0.1", 0), serverPort);
        if (fd >= 0) {
            held.push_back(fd);
        }
    }
    std::printf("held %zu\n", held.size());
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof(line), stdin)) {
    }
    for (int fd : held) {
        close(fd);
    }
    return 0;
}

// Connections that come and go as fast as the threads can make them, each with a request whose
// answer is never read.
int Churn(std::uint16_t serverPort, int threads) {
    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    const std::string request =
        "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(serverPort) + "\r\n\r\n";
    std::vector<std::thread> churners;
    for (int index = 0; index < threads; ++index) {
        churners.emplace_back([&] {
            bool counted = false;
            while (!stop) {
                const int fd = ConnectFrom(Address("127.0.0.1", 0), serverPort);
                if (fd >= 0) {
                    SendAll(fd, request);
                    close(fd);
                    if (!counted) {
                        counted = true;
                        ++started;
                    }
                }
            }
        });
    }
    while (started < threads) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::printf("churning\n");
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof(line), stdin)) {
    }
    stop = true;
    for (auto& churner : churners) {
        churner.join();
    }
    return 0;
}

// What one connection has received and not yet taken, and what it reads next.
class Inbox {
public:
    explicit Inbox(int fd) : fd_(fd) {}

    // Reads more; false when the connection ended or nothing came in time.
    bool Fill(int waitMs = kAnswerWaitMs) {
        pollfd wait{fd_, POLLIN, 0};
        if (poll(&wait, 1, waitMs) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t count = recv(fd_, buffer, sizeof(buffer), 0);
        if (count <= 0) {
            ended_ = true;
            return false;
        }
        data_.append(buffer, static_cast<std::size_t>(count));
        return true;
    }
    // Takes the first `count` bytes once they are there; false when they do not come.
    bool Take(std::size_t count, std::string& taken) {
        while (data_.size() < count) {
            if (!Fill()) {
                return false;
            }
        }
        taken = data_.substr(0, count);
        data_.erase(0, count);
        return true;
    }
    // Takes an HTTP answer's header, up to its blank line.
    bool TakeHeader(std::string& header) {
        std::size_t end = 0;
        while ((end = data_.find("\r\n\r\n")) == std::string::npos) {
            if (!Fill()) {
                return false;
            }
        }
        return Take(end + 4, header);
    }
    bool Ended() const { return ended_; }
    bool Empty() const { return data_.empty(); }

private:
    int fd_;
    std::string data_;
    bool ended_ = false;
};

std::size_t ContentLength(const std::string& header) {
    const char* name = "\r\nContent-Length: ";
    const std::size_t at = header.find(name);
    return at == std::string::npos
               ? 0
               : std::strtoul(header.c_str() + at + std::strlen(name), nullptr, 10);
}

// One GET after another on one connection, one for each line of standard input.
void Keep(std::uint16_t serverPort, const std::string& path) {
    const int fd = ConnectAndTell(serverPort);
    if (fd < 0) {
        return;
    }
    Inbox inbox(fd);
    const std::string request = PlainGet(serverPort, path);
    char line[64];
    while (std::fgets(line, sizeof(line), stdin)) {
        std::string header;
        std::string body;
        if (!SendAll(fd, request) || !inbox.TakeHeader(header)) {
            std::printf(inbox.Ended() ? "closed\n" : "0\n");
        } else {
            inbox.Take(ContentLength(header), body);
            std::printf("%d\n", StatusOf(header));
        }
        std::fflush(stdout);
    }
    close(fd);
}

constexpr int kTextFrame = 1;
constexpr int kCloseFrame = 8;
constexpr int kPingFrame = 9;
constexpr int kPongFrame = 10;

// A client's frame: masked, as a client must send it.
std::string Frame(int opcode, const std::string& text) {
    std::string frame(1, static_cast<char>(0x80 | opcode));
    if (text.size() < 126) {
        frame += static_cast<char>(0x80 | text.size());
    } else {
        frame += static_cast<char>(0x80 | 126);
        frame += static_cast<char>((text.size() >> 8) & 0xff);
        frame += static_cast<char>(text.size() & 0xff);
    }
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    frame.append(mask, 4);
    for (std::size_t index = 0; index < text.size(); ++index) {
        frame += static_cast<char>(text[index] ^ mask[index % 4]);
    }
    return frame;
}

// Takes the next frame the server sent; false when none comes whole.
bool TakeFrame(Inbox& inbox, int& opcode, std::string& payload) {
    std::string head;
    if (!inbox.Take(2, head)) {
        return false;
    }
    opcode = head[0] & 0x0f;
    std::uint64_t length = static_cast<unsigned char>(head[1]) & 0x7f;
    const std::size_t extra = length == 126 ? 2 : length == 127 ? 8 : 0;
    std::string bytes;
    if (extra > 0) {
        if (!inbox.Take(extra, bytes)) {
            return false;
        }
        length = 0;
        for (const char byte : bytes) {
            length = (length << 8) | static_cast<unsigned char>(byte);
        }
    }
    return inbox.Take(static_cast<std::size_t>(length), payload);
}

// Prints what the server sends on a WebSocket, and sends what standard input says.
void Listen(std::uint16_t serverPort, const std::string& path) {
    // Standard input is read a line at a time as poll tells of it: nothing may wait unseen in a
    // buffer of stdio's.
    setvbuf(stdin, nullptr, _IONBF, 0);
    const int fd = ConnectFrom(Address("127.0.0.1", 0), serverPort);
    if (fd < 0) {
        std::perror("connect");
        std::printf("0\n");
        return;
    }
    const std::string request = "GET " + path +
                                " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(serverPort) +
                                "\r\n" + kUpgradeHeaders + "\r\n";
    Inbox inbox(fd);
    std::string header;
    const int status = SendAll(fd, request) && inbox.TakeHeader(header) ? StatusOf(header) : 0;
    std::printf("%d\n", status);
    std::fflush(stdout);
    for (bool open = status == 101; open;) {
        if (inbox.Empty()) {
            pollfd waits[2] = {{fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
            if (poll(waits, 2, -1) <= 0) {
                break;
            }
            if (waits[1].revents != 0) {
                char line[256];
                if (!std::fgets(line, sizeof(line), stdin)) {
                    break;
                }
                std::string text(line);
                text.erase(text.find_last_not_of('\n') + 1);
                if (text.rfind("send ", 0) == 0) {
                    SendAll(fd, Frame(kTextFrame, text.substr(5)));
                }
                continue;
            }
        }
        int opcode = 0;
        std::string payload;
        if (!TakeFrame(inbox, opcode, payload) || opcode == kCloseFrame) {
            std::printf("closed\n");
            open = false;
        } else if (opcode == kTextFrame) {
            std::printf("text %s\n", payload.c_str());
        } else if (opcode == kPingFrame) {
            SendAll(fd, Frame(kPongFrame, payload));
        }
        std::fflush(stdout);
    }
    close(fd);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: http_peer_client UID GID request PORT SOURCE_ADDRESS SOURCE_PORT PATH\n"
                 "       http_peer_client UID GID get PORT PATH\n"
                 "       http_peer_client UID GID reuse-port PORT PATH\n"
                 "       http_peer_client UID GID await PORT PATH\n"
                 "       http_peer_client UID GID hold PORT COUNT\n"
                 "       http_peer_client UID GID churn PORT THREADS\n"
                 "       http_peer_client UID GID keep PORT PATH\n"
                 "       http_peer_client UID GID listen PORT PATH\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        return Usage();
    }
    if (!DropTo(static_cast<uid_t>(std::atol(argv[1])), static_cast<gid_t>(std::atol(argv[2])))) {
        std::perror("cannot become the given account");
        return 3;
    }
    const std::string scenario = argv[3];
    const auto serverPort = static_cast<std::uint16_t>(std::atoi(argv[4]));
    if (scenario == "request" && argc == 8) {
        std::printf("%d\n", Request(serverPort, argv[5],
                                    static_cast<std::uint16_t>(std::atoi(argv[6])), argv[7]));
        return 0;
    }
    if (scenario == "await" && argc == 6) {
        Await(serverPort, argv[5]);
        return 0;
    }
    if (scenario == "get" && argc == 6) {
        std::printf("%d\n", Request(serverPort, "127.0.0.1", 0, argv[5], ""));
        return 0;
    }
    if (scenario == "reuse-port" && argc == 6) {
        const int port = LeaveTimeWait(serverPort);
        if (port < 0) {
            return 1;
        }
        std::printf("%d\n",
                    Request(serverPort, "127.0.0.2", static_cast<std::uint16_t>(port), argv[5]));
        return 0;
    }
    if (scenario == "hold" && argc == 6) {
        return Hold(serverPort, std::atoi(argv[5]));
    }
    if (scenario == "churn" && argc == 6) {
        return Churn(serverPort, std::atoi(argv[5]));
    }
    if (scenario == "keep" && argc == 6) {
        Keep(serverPort, argv[5]);
        return 0;
    }
    if (scenario == "listen" && argc == 6) {
        Listen(serverPort, argv[5]);
        return 0;
    }
    return Usage();
}
