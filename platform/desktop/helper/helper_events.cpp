#include "helper_events.h"

#include <chrono>
#include <mutex>

#include "vorn/user_helper/helper_channel.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

namespace {

constexpr int kEventsChannel = 4;  // Vorn::Processes::kProgramEvents
constexpr std::chrono::seconds kEventWait{1};
constexpr std::size_t kLongestLogLine = 1024;

std::mutex& ChannelMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

void SendEvent(char kind, const std::string& text) {
    std::lock_guard<std::mutex> lock(ChannelMutex());
    (void)UserHelpers::SendHelperMessage(kEventsChannel, std::string(1, kind) + text,
                                         std::chrono::steady_clock::now() + kEventWait);
}

void Log(LogLevel level, const std::string& text) {
    // The program reads an event of at most 4 KiB, and logs at most 400 bytes of a line.
    SendEvent('l', std::string(1, static_cast<char>(level)) + text.substr(0, kLongestLogLine));
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
