// A small X client for desktop tests: it shows one window over the whole screen with a known
// background colour and the theme's "left_ptr" cursor, takes the keyboard focus, and prints one
// line on standard output for every key, button and focus event it receives:
//   ready <window>          key down|up <keysym name>          button down|up <n> <x> <y>
//   focus <window>          mapped <window>                    grabbed <result>
// Commands on standard input, one a line:
//   map <class> <title>     maps another top-level window with that class and title
//   grab <keysym name>      grabs that key with Control+Alt+Shift (and the lock variants) on
//                           the root window, as another program holding a hot key would
//   wm                      acts from then on as a small window manager: announces itself
//                           (_NET_SUPPORTING_WM_CHECK), keeps _NET_CLIENT_LIST of the windows
//                           mapped since, and on a _NET_ACTIVE_WINDOW request raises and focuses
//                           the window, sets _NET_ACTIVE_WINDOW and says "activate <window>";
//                           "wm ready" or "wm refused"
//   quit
// Started with arguments, it first prints "arg <argument>" for each; with VORN_RECORDER_OUTPUT
// set, every line goes into that file instead of standard output and standard input is not read.
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned long kBackground = 0x3366CC;

int lastError = 0;
bool managing = false;
std::vector<Window> clients;
int RecordError(Display*, XErrorEvent* error) {
    lastError = error->error_code;
    return 0;
}

void Say(const std::string& line) {
    std::cout << line << std::endl;
}

Atom AtomOf(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

void SetWindows(Display* display, Window on, const char* property,
                const std::vector<Window>& list) {
    std::vector<long> values(list.begin(), list.end());
    XChangeProperty(display, on, AtomOf(display, property), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()),
                    static_cast<int>(values.size()));
}

void Manage(Display* display, Window window) {
    clients.push_back(window);
    SetWindows(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", clients);
}

void BecomeWindowManager(Display* display) {
    const Window root = DefaultRootWindow(display);
    lastError = 0;
    XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display, False);
    if (lastError != 0) {
        Say("wm refused");
        return;
    }
    const Window check = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    SetWindows(display, check, "_NET_SUPPORTING_WM_CHECK", {check});
    SetWindows(display, root, "_NET_SUPPORTING_WM_CHECK", {check});
    const Atom supported[] = {AtomOf(display, "_NET_ACTIVE_WINDOW"),
                              AtomOf(display, "_NET_CLIENT_LIST")};
    XChangeProperty(display, root, AtomOf(display, "_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported), 2);
    managing = true;
    SetWindows(display, root, "_NET_CLIENT_LIST", clients);
    XSync(display, False);
    Say("wm ready");
}

void Activate(Display* display, Window window) {
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    SetWindows(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", {window});
    XSync(display, False);
    Say("activate " + std::to_string(window));
}

Window MakeWindow(Display* display, int width, int height, const std::string& className,
                  const std::string& title) {
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, 0, kBackground);
    XClassHint hint{const_cast<char*>("vorn_x_recorder"), const_cast<char*>(className.c_str())};
    XSetClassHint(display, window, &hint);
    XStoreName(display, window, title.c_str());
    const long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XSelectInput(display, window,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                     FocusChangeMask | StructureNotifyMask);
    XMapWindow(display, window);
    for (;;) {  // the focus can only go to a viewable window
        XEvent event;
        XWindowEvent(display, window, StructureNotifyMask, &event);
        if (event.type == MapNotify) {
            if (managing) {
                Manage(display, window);  // our own maps are never redirected to us
            }
            return window;
        }
    }
}

void Grab(Display* display, const std::string& keysymName) {
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysymName.c_str()));
    const unsigned int base = ControlMask | Mod1Mask | ShiftMask;
    lastError = 0;
    for (unsigned int locks : {0u, 0u + LockMask, 0u + Mod2Mask, 0u + (LockMask | Mod2Mask)}) {
        XGrabKey(display, code, base | locks, DefaultRootWindow(display), True, GrabModeAsync,
                 GrabModeAsync);
    }
    XSync(display, False);
    Say("grabbed " + std::to_string(lastError));
}

void Report(Display* display, const XEvent& event) {
    if (event.type == KeyPress || event.type == KeyRelease) {
        XKeyEvent key = event.xkey;
        const KeySym keysym = XLookupKeysym(&key, 0);
        const char* name = XKeysymToString(keysym);
        Say(std::string("key ") + (event.type == KeyPress ? "down " : "up ") + (name ? name : "?"));
    } else if (event.type == ButtonPress || event.type == ButtonRelease) {
        std::ostringstream line;
        line << "button " << (event.type == ButtonPress ? "down " : "up ") << event.xbutton.button
             << " " << event.xbutton.x_root << " " << event.xbutton.y_root;
        Say(line.str());
    } else if (event.type == FocusIn) {
        Say("focus " + std::to_string(event.xfocus.window));
    } else if (event.type == MapRequest && managing) {
        XMapWindow(display, event.xmaprequest.window);
        Manage(display, event.xmaprequest.window);
    } else if (event.type == ClientMessage && managing &&
               event.xclient.message_type == AtomOf(display, "_NET_ACTIVE_WINDOW")) {
        Activate(display, event.xclient.window);
    }
}

bool Command(Display* display, const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "quit") {
        return false;
    }
    if (verb == "map") {
        std::string className, title;
        words >> className;
        std::getline(words >> std::ws, title);
        Say("mapped " + std::to_string(MakeWindow(display, 100, 80, className, title)));
    } else if (verb == "wm") {
        BecomeWindowManager(display);
    } else if (verb == "grab") {
        std::string name;
        words >> name;
        Grab(display, name);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Started as a plug-in by the program under test, it writes its lines into a file instead and
    // takes no commands: it runs until it is ended.
    const char* file = std::getenv("VORN_RECORDER_OUTPUT");
    const bool plugin = file != nullptr;
    if (plugin) {
        if (!std::freopen(file, "a", stdout)) {
            return 2;
        }
    }
    for (int i = 1; i < argc; ++i) {
        Say(std::string("arg ") + argv[i]);
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::cerr << "x_recorder: cannot open the display\n";
        return 1;
    }
    XSetErrorHandler(RecordError);
    const int screen = DefaultScreen(display);
    const Window window =
        MakeWindow(display, DisplayWidth(display, screen), DisplayHeight(display, screen),
                   "VornRecorder", "Vorn recorder");
    const Cursor cursor = XcursorLibraryLoadCursor(display, "left_ptr");
    XFixesSetCursorName(display, cursor, "left_ptr");
    XDefineCursor(display, window, cursor);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    Say("ready " + std::to_string(window));

    std::string input;
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            Report(display, event);
        }
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, plugin ? 1 : 2, -1) < 0) {
            continue;
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buffer[256];
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            input.append(buffer, static_cast<std::size_t>(got));
            for (std::size_t end; (end = input.find('\n')) != std::string::npos;) {
                const std::string line = input.substr(0, end);
                input.erase(0, end + 1);
                if (!Command(display, line)) {
                    XCloseDisplay(display);
                    return 0;
                }
            }
        }
        if (fds[0].revents & (POLLERR | POLLHUP)) {
            break;
        }
    }
    XCloseDisplay(display);
    return 0;
}
