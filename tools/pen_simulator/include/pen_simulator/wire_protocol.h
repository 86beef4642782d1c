#pragma once

// The messages between the pen simulator and the stand-in hidapi library loaded into the program
// under test. Each message on the Unix stream socket is: u32 size of what follows, u8 type, body.
// Numbers are little-endian.

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pen_simulator {

// Names the folder that holds the simulator's socket.
constexpr const char* kSocketFolderVariable = "VELLIX_PEN_SIM_DIR";
constexpr const char* kSocketName = "pen-sim.sock";

enum class MessageType : std::uint8_t {
    Hello = 1,         // library -> simulator: a process has connected
    Devices = 2,       // simulator -> library: seq, the full list of present devices
    Ack = 3,           // library -> simulator: seq of the device list now in force
    Report = 4,        // simulator -> library: device id, one input report
    Write = 5,         // library -> simulator: device id, one output report
    StatsRequest = 6,  // simulator -> library: seq
    Stats = 7,         // library -> simulator: seq, the library's counters
};

// What the stand-in library counts, for tests that look for misuse.
struct LibraryStats {
    std::uint64_t inits = 0;
    std::uint64_t exits = 0;
    std::uint64_t exitsWithOpenDevices = 0;
    std::uint64_t opens = 0;
    std::uint64_t closes = 0;
    std::uint64_t reads = 0;
    std::uint64_t failedReads = 0;
    std::uint64_t writes = 0;
    // Calls with a device pointer that is not open (closed before, or never opened).
    std::uint64_t callsOnUnknownDevice = 0;
};

struct DeviceRecord {
    std::uint32_t id = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::int32_t interfaceNumber = -1;
    std::string path;
};

class BodyWriter {
public:
    BodyWriter& U8(std::uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    BodyWriter& U16(std::uint16_t v) { return Number(v, 2); }
    BodyWriter& U32(std::uint32_t v) { return Number(v, 4); }
    BodyWriter& U64(std::uint64_t v) { return Number(v, 8); }
    BodyWriter& Text(const std::string& text) {
        U16(static_cast<std::uint16_t>(text.size()));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    BodyWriter& Bytes(const std::uint8_t* data, std::size_t size) {
        bytes_.insert(bytes_.end(), data, data + size);
        return *this;
    }
    const std::vector<std::uint8_t>& Get() const { return bytes_; }

private:
    BodyWriter& Number(std::uint64_t v, int size) {
        for (int i = 0; i < size; ++i) {
            bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
        return *this;
    }
    std::vector<std::uint8_t> bytes_;
};

// Reads a body; a read past its end marks it failed and yields zeros.
class BodyReader {
public:
    explicit BodyReader(const std::vector<std::uint8_t>& body) : body_(body) {}
    std::uint8_t U8() { return static_cast<std::uint8_t>(Number(1)); }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Number(2)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Number(4)); }
    std::uint64_t U64() { return Number(8); }
    std::string Text() {
        std::size_t size = U16();
        if (!Has(size)) {
            return {};
        }
        std::string text(body_.begin() + pos_, body_.begin() + pos_ + size);
        pos_ += size;
        return text;
    }
    std::vector<std::uint8_t> Rest() {
        std::vector<std::uint8_t> rest(body_.begin() + pos_, body_.end());
        pos_ = body_.size();
        return rest;
    }
    bool Ok() const { return ok_; }

private:
    bool Has(std::size_t size) {
        if (body_.size() - pos_ < size) {
            ok_ = false;
            return false;
        }
        return true;
    }
    std::uint64_t Number(int size) {
        if (!Has(size)) {
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i) {
            v |= static_cast<std::uint64_t>(body_[pos_ + i]) << (8 * i);
        }
        pos_ += size;
        return v;
    }
    const std::vector<std::uint8_t>& body_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Moves all size bytes with one socket call after another (send or receive); false when the
// peer has gone.
template <class Buffer, class Transfer>
bool TransferAll(Buffer data, std::size_t size, Transfer transfer) {
    while (size > 0) {
        ssize_t n = transfer(data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

inline bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    return TransferAll(data, size, [fd](const std::uint8_t* d, std::size_t s) {
        return ::send(fd, d, s, MSG_NOSIGNAL);
    });
}

inline bool ReadAll(int fd, std::uint8_t* data, std::size_t size) {
    return TransferAll(data, size,
                       [fd](std::uint8_t* d, std::size_t s) { return ::recv(fd, d, s, 0); });
}

// The caller serialises writers of one socket.
inline bool SendMessage(int fd, MessageType type, const std::vector<std::uint8_t>& body) {
    BodyWriter frame;
    frame.U32(static_cast<std::uint32_t>(body.size() + 1)).U8(static_cast<std::uint8_t>(type));
    frame.Bytes(body.data(), body.size());
    return WriteAll(fd, frame.Get().data(), frame.Get().size());
}

constexpr std::uint32_t kMaxMessageSize = 1 << 20;

inline bool ReceiveMessage(int fd, MessageType& type, std::vector<std::uint8_t>& body) {
    std::uint8_t sizeBytes[4];
    if (!ReadAll(fd, sizeBytes, sizeof sizeBytes)) {
        return false;
    }
    std::uint32_t size = sizeBytes[0] | sizeBytes[1] << 8 | sizeBytes[2] << 16 |
                         static_cast<std::uint32_t>(sizeBytes[3]) << 24;
    if (size == 0 || size > kMaxMessageSize) {
        return false;
    }
    std::vector<std::uint8_t> message(size);
    if (!ReadAll(fd, message.data(), size)) {
        return false;
    }
    type = static_cast<MessageType>(message[0]);
    body.assign(message.begin() + 1, message.end());
    return true;
}

inline std::string SocketPath(const std::string& folder) {
    return folder + "/" + kSocketName;
}

}  // namespace pen_simulator
