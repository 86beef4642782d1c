/*
 * Runs the thread that keeps the hot keys grabbed on the user's display and tells the program of
 * presses. Attend waits for the first chords, then goes round Connect, Serve and a pause until the
 * grabber stops. Set and Stop are called from outside the thread: they change the chords, the
 * version or the stop flag under mutex_ and then raise wake_, which each of the thread's polls
 * watches. A version that differs from the one Serve applied makes it apply the chords again. The
 * outage flag and the logged troubles belong to the thread alone and need no lock.
 */
#include "hot_key_grabber.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <memory>
#include <system_error>

#include "display_socket_watch.h"
#include "helper_events.h"
#include "reconnect_pause.h"
#include "vorn/desktop/desktop_protocol.h"
#include "vorn/user_helper/helper_fields.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

namespace {

using Clock = std::chrono::steady_clock;

std::string DisplayName() {
    const char* display = std::getenv("DISPLAY");
    return display && *display ? display : "(none named)";
}

// Why xcb could not set a connection up.
std::string ConnectionFailure(int error) {
    switch (error) {
        case XCB_CONN_CLOSED_PARSE_ERR:
            return "DISPLAY names no display";
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return "it has no such screen";
        case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
            return "no memory for the connection";
        default:
            return "no server answered, or it refused the connection";
    }
}

// The setup lists the screens in order; with one screen, number 1 steps past the end and gives
// nothing.
std::optional<std::uint32_t> RootOf(xcb_connection_t* connection, int screen) {
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int skip = screen; skip > 0 && screens.rem > 0; --skip) {
        xcb_screen_next(&screens);
    }
    if (screens.rem <= 0) {
        return std::nullopt;
    }
    return screens.data->root;
}

// Milliseconds from now until `when`, for poll.
int PollTimeout(Clock::time_point when) {
    // Rounded up, as 0.4 ms cut to 0 would make the waiting loop spin until the deadline. A
    // deadline already past gives 0, because poll takes a negative timeout as no limit.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

void TellPress(std::uint64_t id) {
    SendEvent(static_cast<char>(DesktopEvent::HotKeyPressed),
              UserHelpers::FieldWriter().Add(id).Text());
}

}  // namespace

HotKeyGrabber::HotKeyGrabber()
    : display_(DisplayName()), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wake_ < 0) {
        throw std::system_error(errno, std::generic_category(), "no eventfd for the hot keys");
    }
    // Started once wake_ is known to be good, since the thread polls it.
    thread_ = std::thread([this] { Run(); });
}

HotKeyGrabber::~HotKeyGrabber() {
    // The thread is joined before wake_ is closed, as it uses the descriptor until it ends.
    Stop();
    close(wake_);
}

void HotKeyGrabber::Set(std::vector<HotKeyChord> chords) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        chords_ = std::move(chords);
        // Raised with the chords under one lock, and for an empty list too: a version above 0 is
        // what ends AwaitFirstChords.
        ++version_;
    }
    Wake();
}

// Can be called again once it has returned, as the destructor does after an explicit Stop: the
// thread is then no longer joinable.
void HotKeyGrabber::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // Shut down, not closed, because xcb owns the descriptor. Connect withdraws it under this
        // lock before disconnecting, so a number already reused for something else is never hit.
        if (connectionFd_ >= 0) {
            shutdown(connectionFd_, SHUT_RDWR);
        }
    }
    Wake();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void HotKeyGrabber::Run() {
    pthread_setname_np(pthread_self(), "HotKeyDisplay");
    // An exception that left the thread's function would end the whole process.
    try {
        Attend();
    } catch (const std::exception& error) {
        HELPER_LOG(Failure) << "the hot keys stopped: " << error.what();
    }
}

void HotKeyGrabber::Attend() {
    if (!AwaitFirstChords()) {
        return;
    }
    // Made before the first attempt, so that a socket made after it is seen.
    DisplaySocketWatch watch(display_);
    ReconnectPause pause;
    while (!Stopping()) {
        watch.TakeAppeared();  // what came before this attempt tells nothing after it
        const auto began = Clock::now();
        std::string why;
        const Ending ending = Connect(why);
        if (ending == Ending::Stopped) {
            return;
        }
        // A connection lost after 2 s leaves the pause growing; one that was served and lost after
        // 30 s or more starts again at 0.5 s.
        if (ending == Ending::Lost && Clock::now() - began >= ReconnectPause::kServedForAWhile) {
            pause.Reset();
        }
        TellOutage(ending, why);
        if (!WaitBeforeTrying(pause.Next(), watch)) {
            return;
        }
    }
}

HotKeyGrabber::Ending HotKeyGrabber::Connect(std::string& why) {
    int screen = 0;
    // The user's display and authority, as the user's own programs find them. The setup is the
    // one wait Stop cannot end: the helper's end ends it.
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    // xcb_connect returns an object even on failure, and it must still be disconnected to be
    // freed.
    if (const int error = xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        why = ConnectionFailure(error);
        return Ending::Unreached;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A Stop during the setup found no descriptor to shut down. Under the lock, either Stop
        // sees the descriptor or the flag is seen here, so a stop in between is not missed.
        connectionFd_ = stopping_ ? -1 : xcb_get_file_descriptor(connection);
    }
    const Ending ending = Stopping() ? Ending::Stopped : Serve(connection, screen, why);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connectionFd_ = -1;
    }
    xcb_disconnect(connection);  // the grabs go with the connection
    // A shutdown by Stop looks to Serve like a server that went away; asking again keeps it from
    // being logged as an outage.
    return Stopping() ? Ending::Stopped : ending;
}

HotKeyGrabber::Ending HotKeyGrabber::Serve(xcb_connection_t* connection, int screen,
                                           std::string& why) {
    const auto root = RootOf(connection, screen);
    if (!root) {
        why = "it has no screen " + std::to_string(screen);
        return Ending::Unreached;
    }
    DisplayGrabs grabs(connection, *root, display_, troubles_);
    std::uint64_t version = 0;
    std::vector<HotKeyChord> chords = Chords(version);
    // A failed load means a broken connection, which the check after it reports.
    if (grabs.LoadKeymap()) {
        grabs.Apply(chords);
    }
    if (xcb_flush(connection) <= 0 || xcb_connection_has_error(connection) != 0) {
        why = "it closed the connection before the hot keys were grabbed";
        return Ending::Unreached;
    }
    // From here on a failure is a new outage, so TellOutage logs it again.
    outage_ = false;
    HELPER_LOG(Info) << "hot keys listen on the desktop " << display_ << " ("
                     << grabs.GrabbedCount() << " of " << chords.size() << " grabbed)";
    for (;;) {
        // Events come before the wait: xcb may have queued some while it waited for answers, and
        // poll on the descriptor does not show those.
        HandleEvents(connection, grabs);
        if (xcb_connection_has_error(connection) != 0) {
            return Ending::Lost;
        }
        if (Stopping()) {
            return Ending::Stopped;
        }
        // Chords set while Apply was running raise the version past the copied one, so the next
        // turn applies them.
        if (Version() != version) {
            chords = Chords(version);
            grabs.Apply(chords);
            HELPER_LOG(Detail) << "hot keys on the desktop " << display_ << ": "
                               << grabs.GrabbedCount() << " of " << chords.size() << " grabbed";
            continue;  // what came while the grabs were answered is read first
        }
        // Ungrabs ask for no answer and can still sit in xcb's buffer; unsent, the keys would stay
        // grabbed while poll sleeps.
        xcb_flush(connection);
        pollfd fds[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {wake_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) {
            why = "the connection cannot be waited on";
            return Ending::Lost;
        }
        TakeWake();
    }
}

void HotKeyGrabber::HandleEvents(xcb_connection_t* connection, DisplayGrabs& grabs) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        // xcb hands each event over to its caller to free; the owner frees it even if handling it
        // throws.
        const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_MAPPING_NOTIFY) {
            const auto* mapping = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
            // A pointer mapping concerns mouse buttons: no key or modifier moves, so the keymap
            // need not be read again.
            if (mapping->request != XCB_MAPPING_POINTER) {
                grabs.FollowMapping();
            }
        } else if (type == XCB_KEY_PRESS) {
            if (const auto id =
                    grabs.ChordOf(*reinterpret_cast<const xcb_key_press_event_t*>(event))) {
                TellPress(*id);
            }
        }
        // Anything else: a key's release, or the error of an ungrab.
    }
}

// Once per outage: the first failure after the hot keys listened (or at the start).
void HotKeyGrabber::TellOutage(Ending ending, const std::string& why) {
    if (outage_) {
        return;
    }
    outage_ = true;
    if (ending == Ending::Lost) {
        HELPER_LOG(Failure) << "the desktop " << display_ << " went away; hot keys wait for it";
    } else {
        HELPER_LOG(Failure) << "cannot reach the desktop " << display_ << ": " << why
                            << "; hot keys wait for it";
    }
}

bool HotKeyGrabber::WaitBeforeTrying(std::chrono::milliseconds pause, DisplaySocketWatch& watch) {
    const auto now = Clock::now();
    const auto earliest = now + ReconnectPause::kFirst;
    auto deadline = now + pause;
    for (;;) {
        if (Stopping()) {
            return false;
        }
        if (Clock::now() >= deadline) {
            return true;
        }
        // poll ignores a negative descriptor and leaves its revents 0, so an unwatched display
        // just waits out the pause.
        pollfd fds[2] = {{wake_, POLLIN, 0}, {watch.Descriptor(), POLLIN, 0}};
        if (poll(fds, 2, PollTimeout(deadline)) < 0 && errno != EINTR) {
            return true;
        }
        TakeWake();
        if (fds[1].revents != 0 && watch.TakeAppeared()) {
            // With a pause of 8 s, a socket that appears after 2 s ends the wait at once, and one
            // that appears after 0.1 s ends it at 0.5 s.
            deadline = std::max(earliest, Clock::now());  // its server has started
        }
    }
}

// The program's greeting names the chords: the display is reached once they are known, so that
// the hot keys listen with them grabbed.
bool HotKeyGrabber::AwaitFirstChords() {
    // Version 0 means that Set has not been called yet.
    while (!Stopping() && Version() == 0) {
        pollfd wake = {wake_, POLLIN, 0};
        if (poll(&wake, 1, -1) < 0 && errno != EINTR) {
            return false;
        }
        TakeWake();
    }
    return !Stopping();
}

// Copies the chords and their version under one lock, so the version names exactly this list.
std::vector<HotKeyChord> HotKeyGrabber::Chords(std::uint64_t& version) {
    std::lock_guard<std::mutex> lock(mutex_);
    version = version_;
    return chords_;
}

std::uint64_t HotKeyGrabber::Version() {
    std::lock_guard<std::mutex> lock(mutex_);
    return version_;
}

bool HotKeyGrabber::Stopping() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

// The write can be refused when the counter is full, but wake_ is then readable anyway, so the
// result does not matter.
void HotKeyGrabber::Wake() {
    const std::uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
}

// Reading sets the counter back to 0, without which the next poll would return at once. Several
// wakes merge into one, so callers look at the shared state again after this, not before.
void HotKeyGrabber::TakeWake() {
    std::uint64_t count = 0;
    (void)!read(wake_, &count, sizeof count);
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
