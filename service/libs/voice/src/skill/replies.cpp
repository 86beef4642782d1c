#include "libs/voice/skill/replies.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace libs {
namespace voice {
namespace skill {
namespace {

// Reseeds the process's generator from the clock (100-nanosecond ticks) and picks one entry.
std::string Pick(const std::array<const char*, 3>& replies) {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    const auto now =
        std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch());
    std::srand(static_cast<unsigned>(static_cast<std::uint32_t>(now.count())));
    return replies[static_cast<std::size_t>(std::rand()) % replies.size()];
}

}  // namespace

std::string RandomOkReply() {
    return Pick(kOkReplies);
}

std::string RandomUnknownReply() {
    return Pick(kUnknownReplies);
}

}  // namespace skill
}  // namespace voice
}  // namespace libs
