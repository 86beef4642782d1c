#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Vorn::Testing {

// One answer of the rig for a path.
struct RigAnswer {
    int status = 200;
    std::string body;
    std::map<std::string, std::string> headers;
    int delayMs = 0;                             // wait before anything is sent
    std::optional<std::size_t> garbageBytes;     // a body of random bytes instead of `body`
    std::string file;                            // a file whose content is the body
    std::optional<std::size_t> stallAfterBytes;  // send the full length, then only this much
    // Send the full length and this much, then the rest only after Release of the path.
    std::optional<std::size_t> holdAfterBytes;
    // The Content-Length to send instead of the body's.
    std::optional<std::uint64_t> announcedLength;
    // After the body, keep sending blocks of bytes (about 3 MB a second) until the client goes
    // away; without announcedLength the answer tells no length and is sent chunked.
    bool endless = false;

    static RigAnswer Text(int status, std::string text) {
        RigAnswer answer;
        answer.status = status;
        answer.body = std::move(text);
        return answer;
    }
    static RigAnswer RedirectTo(const std::string& location) {
        RigAnswer answer;
        answer.status = 302;
        answer.headers["Location"] = location;
        return answer;
    }
};

// One request the rig received.
struct RigRequest {
    std::string method;
    std::string path;
    std::string query;  // as it came, still percent-encoded
    std::map<std::string, std::string> headers;
    std::string body;  // each byte as the character of that code (Latin-1), in UTF-8
    std::string port;  // "http", "https", "untrusted" or "wrongname"
};

// The bytes of a request's body as they were sent.
std::string SentBody(const RigRequest& request);

// The local update and file server (update_server.py) in a private temporary folder: plain HTTP,
// HTTPS with a test CA made for this run, HTTPS with a certificate nobody trusts and HTTPS with a
// certificate for another host name, all on 127.0.0.1. It records every request. The constructor
// waits until it listens; throws std::runtime_error when it does not come up.
class UpdateServerRig {
public:
    UpdateServerRig();
    ~UpdateServerRig();
    UpdateServerRig(const UpdateServerRig&) = delete;
    UpdateServerRig& operator=(const UpdateServerRig&) = delete;

    // "http://127.0.0.1:<port><path>", and the same with "https" on the rig's other ports.
    std::string HttpUrl(const std::string& path) const;
    std::string HttpsUrl(const std::string& path) const;
    std::string UntrustedUrl(const std::string& path) const;
    std::string WrongNameUrl(const std::string& path) const;
    // "127.0.0.1:<port>" of the trusted HTTPS port.
    std::string HttpsHost() const;
    // The test CA that signed the trusted certificate (PEM).
    std::string CaFile() const { return folder_ + "/ca.pem"; }
    // A folder for the test's own files, removed with the rig.
    const std::string& Folder() const { return folder_; }

    void Route(const std::string& path, const RigAnswer& answer);
    // Lets every answer of the path that holds back part of its body send the rest, now and
    // later, until the path is routed again.
    void Release(const std::string& path);
    std::vector<RigRequest> Requests();
    void ClearRequests();

private:
    void ReadPorts();
    void Shutdown();
    std::string Command(const std::string& line);
    int PortOf(const std::string& kind) const;

    std::string folder_;
    pid_t pid_ = -1;
    int toRig_ = -1;
    int fromRig_ = -1;
    std::string pending_;  // read from the rig, not yet a whole line
    std::map<std::string, int> ports_;
};

}  // namespace Vorn::Testing
