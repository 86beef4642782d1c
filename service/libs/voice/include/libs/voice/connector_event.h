#pragma once

#include <cstddef>
#include <string>

namespace libs {
namespace voice {

// What the speech-service connector reports, on the message-queue library's thread, one call at
// a time.
class ConnectorEvent {
public:
    virtual void OnConnected() = 0;
    virtual void OnDisconnected(const std::string& reason) = 0;
    // One message from the speech service (UTF-8 JSON text as it came).
    virtual void OnData(const char* data, std::size_t length) = 0;
    virtual ~ConnectorEvent();
};

}  // namespace voice
}  // namespace libs
