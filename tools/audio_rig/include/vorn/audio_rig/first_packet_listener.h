#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Vorn::Testing {

// Plays a sound server that never answers: listens on a socket at `path` and keeps what the first
// client sends, until a whole first packet of the server's protocol has come (the client's
// authentication, with its cookie), the client hangs up or two seconds pass; then hangs up.
class FirstPacketListener {
public:
    explicit FirstPacketListener(const std::string& path);
    ~FirstPacketListener();
    FirstPacketListener(const FirstPacketListener&) = delete;
    FirstPacketListener& operator=(const FirstPacketListener&) = delete;

    // What the first client sent; waits until the listener has hung up.
    std::string Received();
    // The user id the first client connected with, as the kernel tells the listener
    // (SO_PEERCRED); nothing when no client connected. Waits as Received does.
    std::optional<uid_t> ClientUid();
    // The user ids the first client's pieces came with (SCM_CREDENTIALS), in order; a client
    // running with root's real ids and another's effective ones tells 0. Waits as Received does.
    std::vector<uid_t> CredentialUids();

private:
    void Keep();
    // Reads what came next, with its credentials; false at the end or an error.
    bool ReadPiece(int client);

    int listener_ = -1;
    std::thread reader_;
    std::string received_;
    std::optional<uid_t> clientUid_;
    std::vector<uid_t> credentialUids_;
};

}  // namespace Vorn::Testing
