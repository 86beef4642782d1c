// The sound helper: runs as the desktop's user, started by the program it serves with a channel
// at descriptor 3 (Processes::kProgramChannel), and does that program's sound work (the volume,
// the reply's stream) with the sound libraries, which find the user's server and cookie as the
// user's own programs do. It answers one request at a time, and ends when the channel closes.
#include <signal.h>

#include <string>

#include "helper_requests.h"
#include "vorn/user_helper/helper_channel.h"

namespace {

constexpr int kChannel = 3;  // Vorn::Processes::kProgramChannel

// How long the program may take to read an answer before this helper gives up and ends.
constexpr std::chrono::seconds kAnswerLimit{10};

}  // namespace

int main() {
    // A program that went is told by the channel's end, not by a signal.
    signal(SIGPIPE, SIG_IGN);
    Vorn::Audio::HelperRequests requests;
    for (;;) {
        std::string request;
        const Vorn::UserHelpers::ChannelResult got = Vorn::UserHelpers::ReceiveHelperMessage(
            kChannel, request, Vorn::UserHelpers::kNoChannelDeadline);
        if (got == Vorn::UserHelpers::ChannelResult::Closed) {
            return 0;
        }
        if (got != Vorn::UserHelpers::ChannelResult::Done) {
            return 1;
        }
        const std::string answer = requests.Answer(request);
        if (Vorn::UserHelpers::SendHelperMessage(kChannel, answer,
                                                 std::chrono::steady_clock::now() + kAnswerLimit) !=
            Vorn::UserHelpers::ChannelResult::Done) {
            return 1;
        }
    }
}
