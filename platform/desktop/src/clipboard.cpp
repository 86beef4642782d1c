#include "vorn/desktop/clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <optional>

#include "bounded_rounds.h"
#include "vorn/application/log_hook.h"
#include "vorn/desktop/x_connection.h"
#include "vorn/system/wake_descriptor.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {
namespace Desktop {

// What the clipboard holds: text (UTF-8) or a PNG image.
struct Content {
    std::string bytes;
    bool image = false;
};

struct Clipboard::Request {
    Content content;
    bool done = false;
    bool succeeded = false;
};

namespace {

struct Atoms {
    Atom clipboard, targets, utf8, text, png;
    explicit Atoms(Display* display)
        : clipboard(XInternAtom(display, "CLIPBOARD", False)),
          targets(XInternAtom(display, "TARGETS", False)),
          utf8(XInternAtom(display, "UTF8_STRING", False)),
          text(XInternAtom(display, "TEXT", False)),
          png(XInternAtom(display, "image/png", False)) {}
};

bool IsTextTarget(const Atoms& atoms, Atom target) {
    return target == atoms.utf8 || target == atoms.text || target == XA_STRING;
}

// Answers one program's request for what we hold.
void Answer(Display* display, const Atoms& atoms, const XSelectionRequestEvent& request,
            const std::optional<Content>& held) {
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
        const std::vector<Atom> offered =
            held->image ? std::vector<Atom>{atoms.targets, atoms.png}
                        : std::vector<Atom>{atoms.targets, atoms.utf8, atoms.text, XA_STRING};
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered.data()),
                        static_cast<int>(offered.size()));
        reply.xselection.property = property;
    } else if (held &&
               (held->image ? request.target == atoms.png : IsTextTarget(atoms, request.target))) {
        XChangeProperty(display, request.requestor, property, held->image ? atoms.png : atoms.utf8,
                        8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(held->bytes.data()),
                        static_cast<int>(held->bytes.size()));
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

// Answers what the server queued for the clipboard's window: requests for what it holds, and
// the news that another program took the clipboard.
void AnswerQueuedEvents(XConnection& connection, const Atoms& atoms, std::optional<Content>& held) {
    Display* display = connection.Get();
    while (!connection.ServerHungUp() && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionRequest) {
            Answer(display, atoms, event.xselectionrequest, held);
        } else if (event.type == SelectionClear) {
            held.reset();  // another program took the clipboard
        }
    }
}

// Makes `window` the clipboard's owner, holding `content`; false when the content is too long
// for one transfer or the server did not hand the clipboard over.
bool TakeClipboard(Display* display, const Atoms& atoms, Window window, std::size_t maxText,
                   const Content& content, std::optional<Content>& held) {
    if (content.bytes.size() > maxText) {
        VORN_HOOK_LOG("Vorn::Desktop::Clipboard", LogFailure)
            << content.bytes.size() << " bytes are too many for the clipboard";
        return false;
    }
    XSetSelectionOwner(display, atoms.clipboard, window, CurrentTime);
    if (XGetSelectionOwner(display, atoms.clipboard) != window) {
        return false;
    }
    held = content;
    return true;
}

}  // namespace

Clipboard::Clipboard() {
    wakeFd_ = OpenWakeDescriptor("the clipboard's thread");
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
    return Offer(text, false);
}

bool Clipboard::SetPngImage(const std::vector<uint8_t>& png) {
    return Offer(std::string(png.begin(), png.end()), true);
}

bool Clipboard::Offer(const std::string& bytes, bool image) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_) {
        return false;
    }
    auto request = std::make_shared<Request>();
    request->content = Content{bytes, image};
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
            if (connection && !connection->IsBroken()) {
                continue;  // the desktop is another session's: its display serves at once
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

// Serves the clipboard on one connection; true when asked to stop, false when the server went away
// or a request came once the desktop was another session's (the request waits for that one's).
bool Clipboard::Serve(XConnection& connection) {
    Display* display = connection.Get();
    BoundedRounds rounds(connection);
    const Atoms atoms(display);
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    std::optional<Content> held;
    const std::size_t maxText = MaxTextSize(display);
    for (;;) {
        AnswerQueuedEvents(connection, atoms, held);
        std::shared_ptr<Request> request;
        if (!TakeRequest(request)) {
            XDestroyWindow(display, window);
            XSync(display, False);
            return true;
        }
        if (request) {
            const auto target = FindDisplayTarget();
            if (!target || !SameSession(*target, connection.Target())) {
                return false;  // nothing of the last session's display serves the next
            }
            // The X requests go out without the lock, so that a caller that gave up waiting is
            // not held.
            Complete(*request,
                     TakeClipboard(display, atoms, window, maxText, request->content, held));
        }
        if (connection.IsBroken()) {
            return false;
        }
        rounds.SleepUntilNextRound(wakeFd_, 1000);
        uint64_t count = 0;
        (void)!read(wakeFd_, &count, sizeof count);
        if (connection.IsBroken()) {
            return false;
        }
    }
}

bool Clipboard::TakeRequest(std::shared_ptr<Request>& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
        return false;
    }
    if (pending_ && !pending_->done) {
        request = pending_;
    }
    return true;
}

void Clipboard::Complete(Request& request, bool succeeded) {
    std::lock_guard<std::mutex> lock(mutex_);
    request.succeeded = succeeded;
    request.done = true;
    changed_.notify_all();
}

std::optional<std::string> Clipboard::GetText() {
    return Fetch("UTF8_STRING");
}

std::optional<std::vector<uint8_t>> Clipboard::GetPngImage() {
    const auto bytes = Fetch("image/png");
    if (!bytes) {
        return std::nullopt;
    }
    return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

std::optional<std::string> Clipboard::Fetch(const char* target) {
    const ThreadDisplay connection = ThreadConnection();
    if (!connection) {
        return std::nullopt;
    }
    Display* display = connection->Get();
    const Atoms atoms(display);
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom property = XInternAtom(display, "VORN_CLIPBOARD", False);
    const Atom wanted = XInternAtom(display, target, False);
    XConvertSelection(display, atoms.clipboard, wanted, property, window, CurrentTime);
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
