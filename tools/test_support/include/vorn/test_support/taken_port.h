#pragma once

namespace Vorn::Testing {

// A loopback TCP port that stays taken (bound and listening, never answered) while the object
// lives, for a server of the test that must fail to listen on it.
class TakenPort {
public:
    TakenPort();
    ~TakenPort();

    TakenPort(const TakenPort&) = delete;
    TakenPort& operator=(const TakenPort&) = delete;

    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace Vorn::Testing
