#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Vorn::Testing {

// An X display on a loopback port whose server follows a script, while the object lives: it
// reads each client's connection setup (in the client's byte order 'l', as this machine's
// clients send it) and records the authorisation it brings; it answers the setup with a refusal,
// or with a screen and then the requests XOpenDisplay makes (an extension query, found absent;
// the resources, none) until it has given the replies the script allows, after which it reads
// and never answers, or closes each connection once its setup is answered. The first
// connection's answer can be held back until Release: a server that takes its time with a
// greeting.
class ScriptedDisplay {
public:
    struct Script {
        bool acceptSetup = false;            // else every setup is refused
        std::size_t repliesBeforeStall = 0;  // per connection, when the setup is accepted
        bool holdFirstAnswer = false;
        int number = -1;  // the display number to listen as (port 6000 + number); -1: any
        // Each connection is closed once its setup is answered (one held back is not): a server
        // that lets a client in and drops it at once.
        bool closeAfterSetup = false;
    };
    // What a connection's setup brought.
    struct Authorization {
        std::string name;
        std::string data;
        bool operator==(const Authorization& other) const {
            return name == other.name && data == other.data;
        }
    };

    explicit ScriptedDisplay(const Script& script);
    ~ScriptedDisplay();
    ScriptedDisplay(const ScriptedDisplay&) = delete;
    ScriptedDisplay& operator=(const ScriptedDisplay&) = delete;

    // As DISPLAY names it ("127.0.0.1:<number>"); empty when the port could not be taken.
    const std::string& Name() const { return name_; }
    // The connections taken so far, and those of them their client has closed (or shut down).
    std::size_t Connections();
    std::size_t Ended();
    // The authorisation of each connection setup read so far, in order.
    std::vector<Authorization> Authorizations();
    // Lets the held answer of the first connection go.
    void Release();

private:
    struct Client;
    void Serve();
    void Accept(std::vector<Client>& clients);
    bool Read(Client& client);
    void AnswerSetup(Client& client);
    void AnswerRequests(Client& client);

    Script script_;
    int listener_ = -1;
    int wake_ = -1;  // an eventfd: Release, or the end
    std::string name_;
    std::mutex mutex_;
    std::size_t connections_ = 0;
    std::size_t ended_ = 0;
    std::vector<Authorization> authorizations_;
    bool released_ = false;
    bool ending_ = false;
    std::thread serving_;
};

}  // namespace Vorn::Testing
