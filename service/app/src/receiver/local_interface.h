#pragma once

#include <functional>
#include <string>

namespace app {
namespace receiver {

// The service's local interface as the pen-state subsystems use it: pushes to every WebSocket
// client of "/VellixService", and a callback for each client that connects.
class LocalInterface {
public:
    virtual ~LocalInterface();
    // Pushes one message; data is compact JSON. Nothing is sent when nobody listens.
    virtual void Push(const std::string& topic, const std::string& data) = 0;
    // The callback runs once for each newly connected client.
    virtual void AddOpenCallback(const std::function<void()>& callback) = 0;
};

}  // namespace receiver
}  // namespace app
