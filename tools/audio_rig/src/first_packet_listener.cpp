/*
 * Plays a sound server on a Unix socket: it takes one client, notes who it is and keeps the bytes
 * it sends until the first packet is whole. The constructor starts a thread that does this in Keep
 * and ReadPiece. The getters join that thread before they read its results, so no lock is needed.
 * The 2 seconds for a client to connect run from construction, so a caller has to start its client
 * soon after.
 */
#include "vorn/audio_rig/first_packet_listener.h"

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace Vorn::Testing {

namespace {

// A packet starts with five 32-bit numbers in network order, the first its body's length.
constexpr std::size_t kPacketHeader = 20;

// The length is put together highest byte first: 00 00 01 00 gives 256, so 276 bytes are needed.
// The cast to unsigned char keeps bytes of 0x80 and more from being sign-extended.
bool HoldsWholePacket(const std::string& bytes) {
    if (bytes.size() < kPacketHeader) {
        return false;
    }
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        length = (length << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return bytes.size() >= kPacketHeader + length;
}

}  // namespace

FirstPacketListener::FirstPacketListener(const std::string& path) {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most one byte less than the field is copied, so the zeroed address keeps its terminator.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    // Each piece a client sends comes with the ids the kernel tells for it (SCM_CREDENTIALS):
    // the ids the client claims where it sends them itself, else its real ones.
    const int pass = 1;
    if (setsockopt(listener_, SOL_SOCKET, SO_PASSCRED, &pass, sizeof pass) != 0 ||
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 1) != 0) {
        return;
    }
    // Connecting takes write permission on the socket file, which the umask may have removed at
    // bind.
    chmod(path.c_str(), 0777);
    reader_ = std::thread([this] { Keep(); });
}

// Joins before closing, because the thread still uses the socket.
FirstPacketListener::~FirstPacketListener() {
    if (reader_.joinable()) {
        reader_.join();
    }
    close(listener_);
}

// Empty when no client connected in time; a client that connected but sent nothing still gives its
// uid.
std::optional<uid_t> FirstPacketListener::ClientUid() {
    if (reader_.joinable()) {
        reader_.join();
    }
    return clientUid_;
}

std::vector<uid_t> FirstPacketListener::CredentialUids() {
    if (reader_.joinable()) {
        reader_.join();
    }
    return credentialUids_;
}

std::string FirstPacketListener::Received() {
    if (reader_.joinable()) {
        reader_.join();
    }
    return received_;
}

void FirstPacketListener::Keep() {
    pthread_setname_np(pthread_self(), "PacketListener");
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 2000) != 1) {
        return;
    }
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    ucred peer{};
    socklen_t size = sizeof peer;
    if (client >= 0 && getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0) {
        clientUid_ = peer.uid;
    }
    pollfd reading{client, POLLIN, 0};
    // Each piece may take another 2 seconds; silence, the client's end or an error also stops the
    // loop.
    while (!HoldsWholePacket(received_) && poll(&reading, 1, 2000) == 1 && ReadPiece(client)) {
    }
    close(client);
}

bool FirstPacketListener::ReadPiece(int client) {
    char buffer[4096];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    iovec data{buffer, sizeof buffer};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t count = recvmsg(client, &message, MSG_CMSG_CLOEXEC);
    if (count <= 0) {
        return false;
    }
    // A piece can run past the first packet, and the surplus is kept too.
    received_.append(buffer, static_cast<std::size_t>(count));
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS) {
            ucred told{};
            std::memcpy(&told, CMSG_DATA(header), sizeof told);
            credentialUids_.push_back(told.uid);
        }
    }
    return true;
}

}  // namespace Vorn::Testing
