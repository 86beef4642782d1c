#pragma once

#include <sys/types.h>

#include <string>

namespace Vorn::Testing {

// A private mosquitto broker on a free port of 127.0.0.1, in a temporary folder of its own, with
// no persistence; anonymous clients are let in. It can be stopped and started again on the same
// port (a broker that goes away and comes back). The constructor starts it and waits until it
// takes connections; throws std::runtime_error when it does not come up.
class MosquittoBroker {
public:
    MosquittoBroker();
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    int Port() const { return port_; }
    // "127.0.0.1:<port>".
    std::string Host() const;

    void Stop();
    void Start();
    bool IsRunning() const { return pid_ > 0; }

    // A port of 127.0.0.1 that nobody listened on a moment ago.
    static int FreePort();

private:
    std::string folder_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace Vorn::Testing
