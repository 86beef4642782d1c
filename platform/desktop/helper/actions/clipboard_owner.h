#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Vorn {
namespace Desktop {
namespace Helper {

struct ServedDisplay;

// The desktop's clipboard (the CLIPBOARD selection) held by the helper: a PNG image put on it is
// offered to other programs (as "image/png") by a thread of this object's ("HelperClipboard")
// with a connection of its own, until another program takes the clipboard over, the display goes
// away or Stop.
class ClipboardOwner {
public:
    ClipboardOwner() = default;
    // Stop.
    ~ClipboardOwner();

    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    // Puts the image on the clipboard, in place of what it held; empty when done, else why not:
    // no display, an image too large for one transfer, or a server that did not hand the
    // clipboard over (or did not answer within kOfferWait).
    std::string Offer(const std::string& png);
    // Stops offering and ends the thread.
    void Stop();

    static constexpr std::chrono::seconds kOfferWait{3};

private:
    struct Request;
    // Called with mutex_ held.
    bool StartThread();
    void Run();
    void Serve(ServedDisplay& served);
    // The request waiting to be carried out, left empty when there is none; false when stopping.
    bool TakeRequest(std::shared_ptr<Request>& request);
    void Complete(Request& request, const std::string& why);
    void Wake();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<Request> pending_;
    bool stopping_ = false;
    bool running_ = false;
    int wake_ = -1;
    std::thread thread_;
};

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
