#pragma once

#include <string>

namespace libs {
namespace voice {

// What the intent router reports, on the message-queue library's thread.
class RouterEvent {
public:
    virtual void OnRouteError(const std::string& text) = 0;
    virtual void OnAsrResult(const std::string& text) = 0;
    virtual void OnNlpResult(const std::string& reply, const std::string& detail) = 0;
    virtual ~RouterEvent();
};

}  // namespace voice
}  // namespace libs
