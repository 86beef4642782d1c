#include "vorn/desktop/clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <exception>

#include "vorn/application/log_hook.h"
#include "vorn/desktop/x_connection.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {
namespace Desktop {

struct Clipboard::Request {
    std::string text;
    bool done = false;
    bool succeeded = false;
};

namespace {

struct Atoms {
    Atom clipboard, targets, utf8, text;
    explicit Atoms(Display* display)
        : clipboard(XInternAtom(display, "CLIPBOARD", False)),
          targets(XInternAtom(display, "TARGETS", False)),
          utf8(XInternAtom(display, "UTF8_STRING", False)),
          text(XInternAtom(display, "TEXT", False)) {}
};

// Answers one program's request for the text we hold.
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
    XErrorTrap trap(display);
    if (held && request.target == atoms.targets) {
        const Atom offered[] = {atoms.targets, atoms.utf8, atoms.text, XA_STRING};
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 4);
        reply.xselection.property = property;
    } else if (held && (request.target == atoms.utf8 || request.target == atoms.text ||
                        request.target == XA_STRING)) {
        XChangeProperty(display, request.requestor, property, atoms.utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(held->data()),
                        static_cast<int>(held->size()));
        reply.xselection.property = property;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    trap.Finish();  // a requestor that vanished meanwhile is no concern of ours
}

// The text that fits one property change; longer texts would need the incremental transfer.
std::size_t MaxTextSize(Display* display) {
    long units = XExtendedMaxRequestSize(display);
    if (units == 0) {
        units = XMaxRequestSize(display);
    }
    return static_cast<std::size_t>(units) * 4 - 1024;
}

}  // namespace

Clipboard::Clipboard() {
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { Run(); });
}

Clipboard::~Clipboard() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    const uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
    changed_.notify_all();
    thread_.join();
    close(wakeFd_);
}

bool Clipboard::SetText(const std::string& text) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_) {
        return false;
    }
    auto request = std::make_shared<Request>();
    request->text = text;
    const std::shared_ptr<Request> mine = request;
    changed_.wait(lock, [this] { return !pending_ || stopping_; });
    if (stopping_) {
        return false;
    }
    pending_ = std::move(request);
    changed_.notify_all();
    const uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
    // A server that accepts the connection but never answers must not hang the caller.
    if (!changed_.wait_for(lock, std::chrono::seconds(10), [&] { return mine->done; })) {
        VORN_HOOK_LOG("Vorn::Desktop::Clipboard", LogFailure) << "the X server does not answer";
    }
    const bool succeeded = mine->done && mine->succeeded;
    pending_.reset();
    changed_.notify_all();
    return succeeded;
}

void Clipboard::Run() {
    SetCurrentThreadName("DesktopClipboard");
    for (;;) {
        try {
            std::unique_ptr<XConnection> connection;
            if (const auto target = FindDisplayTarget()) {
                connection = XConnection::Open(*target);
            }
            if (connection && Serve(*connection)) {
                return;  // stopping
            }
        } catch (const std::exception& error) {
            VORN_HOOK_LOG("Vorn::Desktop::Clipboard", LogError) << error.what();
        }
        // No desktop: refuse what is asked until one appears, looking again now and then.
        std::unique_lock<std::mutex> lock(mutex_);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!stopping_ && std::chrono::steady_clock::now() < until) {
            if (pending_ && !pending_->done) {
                pending_->done = true;
                changed_.notify_all();
            }
            changed_.wait_until(lock, until);
        }
        if (stopping_) {
            return;
        }
    }
}

// Serves the clipboard on one connection; true when asked to stop, false when the server went away.
bool Clipboard::Serve(XConnection& connection) {
    Display* display = connection.Get();
    const Atoms atoms(display);
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    std::optional<std::string> held;
    const std::size_t maxText = MaxTextSize(display);
    for (;;) {
        while (!connection.ServerHungUp() && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionRequest) {
                Answer(display, atoms, event.xselectionrequest, held);
            } else if (event.type == SelectionClear) {
                held.reset();  // another program took the clipboard
            }
        }
        std::shared_ptr<Request> request;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) {
                XDestroyWindow(display, window);
                XSync(display, False);
                return true;
            }
            if (pending_ && !pending_->done) {
                request = pending_;
            }
        }
        if (request) {
            // The X requests go out without the lock, so that a caller that gave up waiting is
            // not held.
            bool succeeded = false;
            if (request->text.size() <= maxText) {
                XSetSelectionOwner(display, atoms.clipboard, window, CurrentTime);
                succeeded = XGetSelectionOwner(display, atoms.clipboard) == window;
                if (succeeded) {
                    held = request->text;
                }
            } else {
                VORN_HOOK_LOG("Vorn::Desktop::Clipboard", LogFailure)
                    << "text of " << request->text.size() << " bytes is too long for the clipboard";
            }
            std::lock_guard<std::mutex> lock(mutex_);
            request->succeeded = succeeded;
            request->done = true;
            changed_.notify_all();
        }
        if (connection.IsBroken()) {
            return false;
        }
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        XFlush(display);
        poll(fds, 2, 1000);
        uint64_t count = 0;
        (void)!read(wakeFd_, &count, sizeof count);
        if (connection.IsBroken()) {
            return false;
        }
    }
}

std::optional<std::string> Clipboard::GetText() {
    XConnection* connection = ThreadConnection();
    if (!connection) {
        return std::nullopt;
    }
    Display* display = connection->Get();
    const Atoms atoms(display);
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom property = XInternAtom(display, "VORN_CLIPBOARD", False);
    XConvertSelection(display, atoms.clipboard, atoms.utf8, property, window, CurrentTime);
    XFlush(display);
    std::optional<std::string> text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        XEvent event;
        if (XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) {
            if (event.xselection.property != None) {
                Atom type = None;
                int format = 0;
                unsigned long count = 0, remaining = 0;
                unsigned char* data = nullptr;
                if (XGetWindowProperty(display, window, property, 0, 1 << 24, True, AnyPropertyType,
                                       &type, &format, &count, &remaining, &data) == Success &&
                    data && format == 8) {
                    text = std::string(reinterpret_cast<const char*>(data), count);
                }
                XFree(data);
            }
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || connection->IsBroken()) {
            break;
        }
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left.count()));
    }
    XDestroyWindow(display, window);
    XFlush(display);
    return text;
}

}  // namespace Desktop
}  // namespace Vorn
