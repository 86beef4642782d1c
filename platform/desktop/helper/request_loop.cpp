#include "request_loop.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "vorn/desktop/desktop_protocol.h"
#include "vorn/user_helper/helper_channel.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

namespace {

constexpr int kRequestChannel = 3;  // Vorn::Processes::kProgramChannel
// How long the program may take to read an answer before the helper gives up and ends.
constexpr std::chrono::seconds kAnswerLimit{10};

sigset_t Termination() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    return set;
}

// Waits for the next request or SIGTERM; false when the helper is to end.
bool AwaitRequest(int termination) {
    pollfd fds[2] = {{kRequestChannel, POLLIN, 0}, {termination, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) >= 0) {
            return fds[1].revents == 0;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

int Serve(int termination, const std::function<std::string(const std::string&)>& answer) {
    while (AwaitRequest(termination)) {
        std::string request;
        const UserHelpers::ChannelResult got = UserHelpers::ReceiveHelperMessage(
            kRequestChannel, request, std::chrono::steady_clock::now() + kAnswerLimit,
            kLargestDesktopRequest);
        if (got == UserHelpers::ChannelResult::Closed) {
            return 0;
        }
        if (got != UserHelpers::ChannelResult::Done ||
            UserHelpers::SendHelperMessage(kRequestChannel, answer(request),
                                           std::chrono::steady_clock::now() + kAnswerLimit) !=
                UserHelpers::ChannelResult::Done) {
            return 1;
        }
    }
    return 0;
}

}  // namespace

void HoldTermination() {
    const sigset_t set = Termination();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int ServeRequests(const std::function<std::string(const std::string&)>& answer,
                  const std::function<void()>& putBack) {
    const sigset_t set = Termination();
    const int termination = signalfd(-1, &set, SFD_CLOEXEC);
    const int status = Serve(termination, answer);
    // Whatever putting back waits for (a display that stopped answering), the helper ends.
    alarm(kPutBackLimitSeconds);
    putBack();
    return status;
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
