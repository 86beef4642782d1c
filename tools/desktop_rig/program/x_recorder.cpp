// A small X client for desktop tests: it shows one window over the whole screen with a known
// background colour and the theme's "left_ptr" cursor, takes the keyboard focus, and prints one
// line on standard output for every key, button and focus event it receives:
//   ready <window>          key down|up <keysym name>          button down|up <n> <x> <y>
//   focus <window>          mapped <window>                    grabbed <result>
// Commands on standard input, one a line:
//   map <class> <title>     maps another top-level window with that class and title; it
//                           answers the close protocol (WM_DELETE_WINDOW) by going away and
//                           saying "closed <window>"
//   mapdock <class> <title> the same for a panel (_NET_WM_WINDOW_TYPE_DOCK)
//   mapchild <owner> <class> <title>  the same for a dialog owned by <owner> (WM_TRANSIENT_FOR)
//   keepopen <window>       that window ignores close requests from then on
//   grab <keysym name>      grabs that key with Control+Alt+Shift (and the lock variants) on
//                           the root window, as another program holding a hot key would
//   wm                      acts from then on as a small window manager: announces itself
//                           (_NET_SUPPORTING_WM_CHECK), keeps _NET_CLIENT_LIST of the windows
//                           mapped since, and on a _NET_ACTIVE_WINDOW request raises and focuses
//                           the window, sets _NET_ACTIVE_WINDOW and says "activate <window>";
//                           closes windows on _NET_CLOSE_WINDOW ("close request <window>"),
//                           keeps _NET_SHOWING_DESKTOP ("showing desktop 0|1") and restores a
//                           minimised window that is mapped again ("restored <window>");
//                           "wm ready" or "wm refused"
//   nowm                    stops acting as the window manager; "nowm done"
//   minimize <window>       as the window manager: minimises the window (WM_STATE iconic)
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

constexpr long kNormalState = 1;
constexpr long kIconicState = 3;

int lastError = 0;
bool managing = false;
std::vector<Window> clients;
std::vector<Window> iconic;
std::vector<Window> keptOpen;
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
    const Atom supported[] = {
        AtomOf(display, "_NET_ACTIVE_WINDOW"), AtomOf(display, "_NET_CLIENT_LIST"),
        AtomOf(display, "_NET_CLOSE_WINDOW"), AtomOf(display, "_NET_SHOWING_DESKTOP")};
    XChangeProperty(display, root, AtomOf(display, "_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported), 4);
    managing = true;
    SetWindows(display, root, "_NET_CLIENT_LIST", clients);
    XSync(display, False);
    Say("wm ready");
}

void SetState(Display* display, Window window, long state) {
    const long values[] = {state, static_cast<long>(None)};
    const Atom type = AtomOf(display, "WM_STATE");
    XChangeProperty(display, window, type, type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values), 2);
}

bool Contains(const std::vector<Window>& list, Window window) {
    for (const Window item : list) {
        if (item == window) {
            return true;
        }
    }
    return false;
}

void Forget(std::vector<Window>& list, Window window) {
    std::vector<Window> kept;
    for (const Window item : list) {
        if (item != window) {
            kept.push_back(item);
        }
    }
    list = kept;
}

void Minimize(Display* display, Window window) {
    iconic.push_back(window);
    XUnmapWindow(display, window);
    SetState(display, window, kIconicState);
    XSync(display, False);
    Say("minimized " + std::to_string(window));
}

// A window of ours asked to close: it goes unless told to stay.
void Close(Display* display, Window window) {
    if (Contains(keptOpen, window)) {
        return;
    }
    Forget(clients, window);
    if (managing) {
        SetWindows(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", clients);
    }
    XDestroyWindow(display, window);
    XSync(display, False);
    Say("closed " + std::to_string(window));
}

void StopManaging(Display* display) {
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, NoEventMask);
    for (const char* property : {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_CLIENT_LIST",
                                 "_NET_ACTIVE_WINDOW", "_NET_SHOWING_DESKTOP"}) {
        XDeleteProperty(display, root, AtomOf(display, property));
    }
    managing = false;
    XSync(display, False);
    Say("nowm done");
}

void Activate(Display* display, Window window) {
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    SetWindows(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", {window});
    XSync(display, False);
    Say("activate " + std::to_string(window));
}

Window MakeWindow(Display* display, int width, int height, const std::string& className,
                  const std::string& title, const char* type = nullptr, Window owner = None) {
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, 0, kBackground);
    XClassHint hint{const_cast<char*>("vorn_x_recorder"), const_cast<char*>(className.c_str())};
    XSetClassHint(display, window, &hint);
    XStoreName(display, window, title.c_str());
    const long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    if (type) {
        const Atom kind = AtomOf(display, type);
        XChangeProperty(display, window, AtomOf(display, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&kind), 1);
    }
    if (owner != None) {
        XSetTransientForHint(display, window, owner);
    }
    Atom deleteWindow = AtomOf(display, "WM_DELETE_WINDOW");
    XSetWMProtocols(display, window, &deleteWindow, 1);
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
                SetState(display, window, kNormalState);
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

// The name of the first symbol the server holds for a key now. Xlib's own copy of the mapping is
// refreshed lazily after a change and, on a loaded machine, was seen to lack a binding that a
// typing client had made (and left in place) before it pressed the key.
std::string KeyName(Display* display, unsigned int keycode) {
    int perCode = 0;
    KeySym* symbols = XGetKeyboardMapping(display, static_cast<KeyCode>(keycode), 1, &perCode);
    const KeySym keysym = symbols && perCode > 0 ? symbols[0] : NoSymbol;
    if (symbols) {
        XFree(symbols);
    }
    const char* name = XKeysymToString(keysym);
    return name ? name : "?";
}

void Report(Display* display, const XEvent& event) {
    if (event.type == KeyPress || event.type == KeyRelease) {
        Say(std::string("key ") + (event.type == KeyPress ? "down " : "up ") +
            KeyName(display, event.xkey.keycode));
    } else if (event.type == ButtonPress || event.type == ButtonRelease) {
        std::ostringstream line;
        line << "button " << (event.type == ButtonPress ? "down " : "up ") << event.xbutton.button
             << " " << event.xbutton.x_root << " " << event.xbutton.y_root;
        Say(line.str());
    } else if (event.type == FocusIn) {
        Say("focus " + std::to_string(event.xfocus.window));
    } else if (event.type == MappingNotify) {
        XMappingEvent mapping = event.xmapping;
        XRefreshKeyboardMapping(&mapping);
    } else if (event.type == MapRequest && managing) {
        const Window window = event.xmaprequest.window;
        XMapWindow(display, window);
        SetState(display, window, kNormalState);
        if (Contains(iconic, window)) {
            Forget(iconic, window);
            Say("restored " + std::to_string(window));
        } else if (!Contains(clients, window)) {
            Manage(display, window);
        }
    } else if (event.type == ClientMessage) {
        const Atom type = event.xclient.message_type;
        if (type == AtomOf(display, "WM_PROTOCOLS") &&
            static_cast<Atom>(event.xclient.data.l[0]) == AtomOf(display, "WM_DELETE_WINDOW")) {
            Close(display, event.xclient.window);
        } else if (managing && type == AtomOf(display, "_NET_ACTIVE_WINDOW")) {
            Activate(display, event.xclient.window);
        } else if (managing && type == AtomOf(display, "_NET_CLOSE_WINDOW")) {
            Say("close request " + std::to_string(event.xclient.window));
            Close(display, event.xclient.window);
        } else if (managing && type == AtomOf(display, "_NET_SHOWING_DESKTOP")) {
            const long showing = event.xclient.data.l[0] != 0 ? 1 : 0;
            XChangeProperty(display, DefaultRootWindow(display),
                            AtomOf(display, "_NET_SHOWING_DESKTOP"), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&showing), 1);
            XSync(display, False);
            Say("showing desktop " + std::to_string(showing));
        }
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
    } else if (verb == "mapdock") {
        std::string className, title;
        words >> className;
        std::getline(words >> std::ws, title);
        Say("mapped " + std::to_string(MakeWindow(display, 100, 20, className, title,
                                                  "_NET_WM_WINDOW_TYPE_DOCK")));
    } else if (verb == "mapchild") {
        unsigned long owner = 0;
        std::string className, title;
        words >> owner >> className;
        std::getline(words >> std::ws, title);
        Say("mapped " + std::to_string(MakeWindow(display, 60, 40, className, title, nullptr,
                                                  static_cast<Window>(owner))));
    } else if (verb == "keepopen") {
        unsigned long window = 0;
        words >> window;
        keptOpen.push_back(static_cast<Window>(window));
        Say("kept " + std::to_string(window));
    } else if (verb == "minimize") {
        unsigned long window = 0;
        words >> window;
        Minimize(display, static_cast<Window>(window));
    } else if (verb == "nowm") {
        StopManaging(display);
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
