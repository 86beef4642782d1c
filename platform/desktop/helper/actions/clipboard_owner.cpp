#include "clipboard_owner.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

#include "display_connection.h"
#include "helper_events.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

struct ClipboardOwner::Request {
    std::string png;
    bool done = false;
    std::string why;  // empty when it succeeded
};

namespace {

struct Atoms {
    Atom clipboard, targets, png;
    explicit Atoms(Display* display)
        : clipboard(XInternAtom(display, "CLIPBOARD", False)),
          targets(XInternAtom(display, "TARGETS", False)),
          png(XInternAtom(display, "image/png", False)) {}
};

// Answers one program's request for what the clipboard holds.
void Answer(Display* display, const Atoms& atoms, const XSelectionRequestEvent& request,
            const std::optional<std::string>& held) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // Clients from before the conventions give no property: the target names it.
    const Atom property = request.property != None ? request.property : request.target;
    reply.xselection.property = None;
    ErrorTrap trap(display);
    if (held && request.target == atoms.targets) {
        const Atom offered[] = {atoms.targets, atoms.png};
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 2);
        reply.xselection.property = property;
    } else if (held && request.target == atoms.png) {
        XChangeProperty(display, request.requestor, property, atoms.png, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(held->data()),
                        static_cast<int>(held->size()));
        reply.xselection.property = property;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    trap.Finish();  // a requestor that vanished meanwhile is no concern of ours
}

// The most one property change carries; larger images would need the incremental transfer.
std::size_t LargestTransfer(Display* display) {
    long units = XExtendedMaxRequestSize(display);
    if (units == 0) {
        units = XMaxRequestSize(display);
    }
    return static_cast<std::size_t>(units) * 4 - 1024;
}

}  // namespace

// The thread's connection and what it holds.
struct ServedDisplay {
    XConnection& connection;
    Atoms atoms;
    Window window;
    std::optional<std::string> held;
};

namespace {

// Answers what the server queued for the clipboard's window: requests for what it holds, and the
// news that another program took the clipboard.
void AnswerQueuedEvents(ServedDisplay& served) {
    Display* display = served.connection.Get();
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionRequest) {
            Answer(display, served.atoms, event.xselectionrequest, served.held);
        } else if (event.type == SelectionClear) {
            served.held.reset();  // another program took the clipboard
        }
    }
}

// Makes the thread's window the clipboard's owner, holding `png`; empty when it is, else why not.
std::string TakeClipboard(ServedDisplay& served, const std::string& png) {
    Display* display = served.connection.Get();
    if (png.size() > LargestTransfer(display)) {
        return std::to_string(png.size()) + " bytes are too many for the clipboard";
    }
    XSetSelectionOwner(display, served.atoms.clipboard, served.window, CurrentTime);
    if (XGetSelectionOwner(display, served.atoms.clipboard) != served.window) {
        return "the X server did not hand the clipboard over";
    }
    served.held = png;
    return {};
}

}  // namespace

ClipboardOwner::~ClipboardOwner() {
    Stop();
}

std::string ClipboardOwner::Offer(const std::string& png) {
    auto request = std::make_shared<Request>();
    request->png = png;
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_) {
        return "the helper ends";
    }
    pending_ = request;  // an earlier one whose caller gave up is dropped
    if (!running_ && !StartThread()) {
        pending_.reset();
        return "the clipboard's thread cannot start";
    }
    Wake();
    if (!changed_.wait_for(lock, kOfferWait, [&] { return request->done; })) {
        pending_.reset();
        return "the X server does not answer";
    }
    return request->why;
}

bool ClipboardOwner::StartThread() {
    if (thread_.joinable()) {
        // It ended by itself (its display went away) and has let go of the lock for good.
        thread_.join();
    }
    if (wake_ < 0) {
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) {
            return false;
        }
    }
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    running_ = true;
    return true;
}

void ClipboardOwner::Wake() {
    const std::uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
}

void ClipboardOwner::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        if (wake_ >= 0) {
            Wake();
        }
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    if (wake_ >= 0) {
        close(wake_);
        wake_ = -1;
    }
}

void ClipboardOwner::Run() {
    pthread_setname_np(pthread_self(), "HelperClipboard");
    auto connection = XConnection::Open();
    if (connection) {
        Display* display = connection->Get();
        ServedDisplay served{
            *connection, Atoms(display),
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0),
            std::nullopt};
        Serve(served);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    if (pending_ && !pending_->done) {
        pending_->done = true;
        pending_->why = "the display cannot be opened or went away";
    }
    changed_.notify_all();
}

// Serves the clipboard until the stop or until the server goes away.
void ClipboardOwner::Serve(ServedDisplay& served) {
    Display* display = served.connection.Get();
    for (;;) {
        AnswerQueuedEvents(served);
        std::shared_ptr<Request> request;
        if (!TakeRequest(request)) {
            XDestroyWindow(display, served.window);
            XSync(display, False);
            return;
        }
        if (request) {
            // The X requests go out without the lock, so that a caller that gave up waiting is
            // not held.
            Complete(*request, TakeClipboard(served, request->png));
            continue;
        }
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_, POLLIN, 0}};
        poll(fds, 2, -1);
        std::uint64_t count = 0;
        (void)!read(wake_, &count, sizeof count);
    }
}

bool ClipboardOwner::TakeRequest(std::shared_ptr<Request>& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
        return false;
    }
    if (pending_ && !pending_->done) {
        request = pending_;
    }
    return true;
}

void ClipboardOwner::Complete(Request& request, const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    request.why = why;
    request.done = true;
    if (pending_.get() == &request) {
        pending_.reset();
    }
    changed_.notify_all();
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
