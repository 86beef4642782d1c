#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace Holv {
namespace Testing {

// A broker on loopback that keeps to no bound: it lets one client connect and subscribe, then
// sends it the given messages on the topic it subscribed to, whatever their size, as a broker that
// ignores the client's maximum packet size would. Connections that close before their CONNECT are
// passed over. Speaks just enough MQTT 5 for a libmosquitto client.
class CarelessBroker {
public:
    explicit CarelessBroker(std::vector<std::string> messages);
    ~CarelessBroker();
    CarelessBroker(const CarelessBroker&) = delete;
    CarelessBroker& operator=(const CarelessBroker&) = delete;

    std::string Host() const;

private:
    void Serve();
    void ServeClient(int connection);

    const std::vector<std::string> messages_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;  // last: started once everything above exists
};

}  // namespace Testing
}  // namespace Holv
