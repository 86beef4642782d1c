// Eight threads each set up the OpenGL driver's screen at the same moment, each on an X display
// connection of its own, as a program does whose GUI thread sets up its screen while another thread
// loads the driver. Under LeakSanitizer a run now and then reports a block the driver lost (the
// driver remembers the program's path in a variable it sets without a lock, and a thread that
// loses the race leaves its copy behind). With the argument "--leak" it also loses one block of its
// own, to show that such a leak is reported whatever is done about the driver's.
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstring>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    XInitThreads();
    constexpr int kThreads = 8;
    std::vector<Display*> displays;
    for (int opened = 0; opened < kThreads; ++opened) {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            return 2;
        }
        displays.push_back(display);
    }
    std::vector<std::thread> threads;
    for (Display* display : displays) {
        threads.emplace_back([display] {
            int count = 0;
            if (GLXFBConfig* configs = glXGetFBConfigs(display, DefaultScreen(display), &count)) {
                XFree(configs);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (Display* display : displays) {
        XCloseDisplay(display);
    }
    if (argc > 1 && std::strcmp(argv[1], "--leak") == 0) {
        static volatile int* lost = nullptr;
        lost = new int[7];
        lost = nullptr;
    }
    return 0;
}
