// The laser-style replacement of the desktop's cursors by the desktop helper on a real X server,
// with and without a window manager: the root window, windows opened after the replacement (the
// helper's cursor keeper), and the way back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

#include "desktop_fixture.h"
#include "desktop_rig/rig_process.h"
#include "desktop_rig/window_manager.h"
#include "desktop_rig/x_input.h"
#include "vorn/desktop/cursors.h"

// Last: Xlib's macros clash with GoogleTest's names.
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kLaserColour = 0xFF00FF00;
const std::vector<std::string> kNames = {"left_ptr", "xterm"};

struct Seen {
    int width = 0;
    int height = 0;
    unsigned long firstPixel = 0;
    bool operator==(const Seen& other) const {
        return width == other.width && height == other.height && firstPixel == other.firstPixel;
    }
    bool operator!=(const Seen& other) const { return !(*this == other); }
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << seen.width << "x" << seen.height << " pixel " << std::hex << seen.firstPixel;
}

const Seen kLaser{24, 24, kLaserColour};
const Vorn::Desktop::CursorImage kLaserImage{24, 24, 12, 12,
                                             std::vector<uint32_t>(24 * 24, kLaserColour)};
const Seen kTheme{kThemeCursorSize, kThemeCursorSize, kThemeCursorColour};

// Where each cursor of the test's theme is: "default" inherits "middle", which inherits "base",
// which inherits both back; each cursor a square of 16 in a colour of its own.
struct ThemeCursor {
    const char* theme;
    const char* name;
    uint32_t colour;
};
const ThemeCursor kThemeCursors[] = {{"default", "left_ptr", kThemeCursorColour},
                                     {"default", "col-resize", 0xFF000001},
                                     {"default", "left_side", 0xFF000002},
                                     {"middle", "row-resize", 0xFF000003},
                                     {"middle", "grab", 0xFF000004},
                                     {"middle", "right_side", 0xFF000005},
                                     {"base", "grabbing", 0xFF000006},
                                     {"base", "bottom_side", 0xFF000007}};
const std::pair<const char*, const char*> kInherits[] = {{"default", "Inherits=middle"},
                                                         {"middle", "Inherits = base"},
                                                         {"base", "Inherits=default;middle"}};

// The theme (XCURSOR_PATH, read once by Xcursor) is this program's and the helper's for the
// whole run; the window manager finds it in its home folder. Each test has a server of its own,
// and the desktop's user (this account) a helper of its own on it.
class CursorKeeperTest : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() {
        for (const ThemeCursor& cursor : kThemeCursors) {
            fs::create_directories(Theme() / cursor.theme / "cursors");
            WriteCursorFile((Theme() / cursor.theme / "cursors" / cursor.name).string(),
                            kThemeCursorSize, cursor.colour);
        }
        for (const auto& inherits : kInherits) {
            std::ofstream(Theme() / inherits.first / "index.theme")
                << "[Icon Theme]\nName=" << inherits.first << "\n"
                << inherits.second << "\n";
        }
        fs::create_directories(Theme().parent_path() / "wm");
        fs::create_directory_symlink(Theme(), Theme().parent_path() / "wm/.icons");
        setenv("XCURSOR_PATH", Theme().c_str(), 1);
        unsetenv("XCURSOR_THEME");
    }
    static void TearDownTestSuite() { fs::remove_all(Theme().parent_path()); }
    static fs::path Theme() {
        return fs::temp_directory_path() / ("vorn_cursor_keeper_" + std::to_string(getpid())) /
               "icons";
    }

    void SetUp() override {
        server_ = std::make_unique<DesktopRig::XvfbServer>();
        if (!server_->Running()) {
            GTEST_SKIP() << "no private X server: " << server_->Problem();
        }
        UseDesktopUser({"DISPLAY=" + server_->Display(), "XCURSOR_PATH=" + Theme().string()});
        if (GetParam()) {
            windowManager_ = std::make_unique<DesktopRig::WindowManager>(
                server_->Display(), (Theme().parent_path() / "wm").string());
            ASSERT_TRUE(windowManager_->Running()) << windowManager_->Problem();
        }
        display_ = XOpenDisplay(server_->Display().c_str());
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        if (display_) {
            XCloseDisplay(display_);
        }
        windowManager_.reset();
        server_.reset();
    }

    // A top-level window as toolkits make one, with the theme's cursor of that name loaded now
    // (none: no cursor of its own); the point in its middle, once it shows. A name the theme
    // lacks gets the core font's shape, carrying the name as a restore leaves it.
    std::pair<int, int> OpenWindow(int x, int y, const std::string& cursorName, int side = 120) {
        const Window window =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, side, side, 0, 0, 0);
        if (!cursorName.empty()) {
            const Cursor cursor = XcursorLibraryLoadCursor(display_, cursorName.c_str());
            XFixesSetCursorName(display_, cursor, cursorName.c_str());
            XDefineCursor(display_, window, cursor);
            XFreeCursor(display_, cursor);
        }
        XSelectInput(display_, window, ExposureMask);
        XMapWindow(display_, window);
        XEvent event;
        XWindowEvent(display_, window, ExposureMask, &event);
        int rootX = 0, rootY = 0;
        Window child = None;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), side / 2, side / 2,
                              &rootX, &rootY, &child);
        return {rootX, rootY};
    }

    std::string NameShown() {
        std::string name;
        if (XFixesCursorImage* image = XFixesGetCursorImage(display_)) {
            name = image->name ? image->name : "";
            XFree(image);
        }
        return name;
    }
    // What the pointer shows at the point once it shows the cursor of that name, or after 10 s.
    Seen NamedAt(std::pair<int, int> point, const std::string& name) {
        DesktopRig::MovePointer(display_, point.first, point.second);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (NameShown() != name && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Shown();
    }
    // The first point from `from` on, `step` by `step` (10 of them), where the pointer shows the
    // cursor of that name; `from` when there is none.
    std::pair<int, int> FindNamed(std::pair<int, int> from, std::pair<int, int> step,
                                  const std::string& name) {
        for (int index = 0; index < 10; ++index) {
            const std::pair<int, int> point{from.first + index * step.first,
                                            from.second + index * step.second};
            DesktopRig::MovePointer(display_, point.first, point.second);
            if (NameShown() == name) {
                return point;
            }
        }
        return from;
    }

    Seen Shown() {
        Seen seen;
        if (XFixesCursorImage* image = XFixesGetCursorImage(display_)) {
            seen = {image->width, image->height,
                    image->width ? image->pixels[0] & 0xFFFFFFFFul : 0};
            XFree(image);
        }
        return seen;
    }
    // What the pointer shows at the point once it shows `wanted`, or after 10 s.
    Seen ShownAt(std::pair<int, int> point, const Seen& wanted) {
        DesktopRig::MovePointer(display_, point.first, point.second);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(Shown() == wanted) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Shown();
    }

    std::unique_ptr<DesktopRig::XvfbServer> server_;
    std::unique_ptr<DesktopRig::WindowManager> windowManager_;
    Display* display_ = nullptr;
};

// Replaced and kept, the image shows over the desktop background and over windows opened after the
// replacement, whether they load the theme's arrow or have no cursor of their own; put back, they
// show the theme again, and so does a window opened after that.
TEST_P(CursorKeeperTest, TheImageShowsEverywhereUntilTheCursorsArePutBack) {
    const std::pair<int, int> background{620, 460};
    ASSERT_TRUE(Vorn::Desktop::ReplaceCursors(kLaserImage, kNames, true));

    EXPECT_EQ(ShownAt(background, kLaser), kLaser) << "over the background";
    const auto loadsArrow = OpenWindow(20, 20, "left_ptr");
    EXPECT_EQ(ShownAt(loadsArrow, kLaser), kLaser) << "over a window that loaded the arrow later";
    const auto inherits = OpenWindow(200, 20, "");
    EXPECT_EQ(ShownAt(inherits, kLaser), kLaser) << "over a window without a cursor";

    ASSERT_TRUE(Vorn::Desktop::RestoreCursors(kNames));
    EXPECT_EQ(ShownAt(loadsArrow, kTheme), kTheme) << "over the window that loaded the arrow";
    EXPECT_EQ(ShownAt(inherits, kTheme), kTheme) << "over the window without a cursor";
    EXPECT_EQ(ShownAt(background, kTheme), kTheme) << "over the background";
    EXPECT_EQ(ShownAt(OpenWindow(380, 20, "left_ptr"), kTheme), kTheme)
        << "over a window opened after";
}

// The desktop becomes another account's: the last account's helper is ended, and it ends its
// keeping and puts that account's cursors back, over the windows opened before and after.
TEST_P(CursorKeeperTest, TheLastAccountsCursorsComeBackWhenTheDesktopChangesHands) {
    ASSERT_TRUE(Vorn::Desktop::ReplaceCursors(kLaserImage, kNames, true));
    const auto before = OpenWindow(20, 20, "left_ptr");
    EXPECT_EQ(ShownAt(before, kLaser), kLaser) << "while it is kept";

    auto someoneElse = ThisAccountWith({});
    someoneElse.uid += 1;
    Vorn::Processes::SetSessionUserLookup([someoneElse] { return someoneElse; });
    EXPECT_EQ(ShownAt(before, kTheme), kTheme) << "over the window opened before";
    const auto later = OpenWindow(200, 20, "left_ptr");
    DesktopRig::MovePointer(display_, later.first, later.second);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // room for a keeper that acts
    EXPECT_EQ(Shown(), kTheme) << "over a window opened after the change";
}

// Splitters, table borders, grab hands and window edges: every cursor of the theme and of the
// themes it inherits, and of the core cursor font, shows the image, over windows that showed it
// before and one opened after, and over the window manager's frame; put back, each shows what it
// showed before.
TEST_P(CursorKeeperTest, EveryCursorOfTheThemeAndTheCoreFontShowsTheImageAndComesBack) {
    const char* const names[] = {"col-resize", "row-resize", "grab",        "grabbing",
                                 "left_side",  "right_side", "bottom_side", "top_side"};
    std::vector<std::pair<std::string, std::pair<int, int>>> points;
    for (std::size_t index = 0; index < std::size(names); ++index) {
        const int x = 30 + static_cast<int>(index % 4) * 150,
                  y = 30 + static_cast<int>(index / 4) * 150;
        points.emplace_back(names[index], OpenWindow(x, y, names[index], 60));
    }
    if (GetParam()) {  // the left edge of the frame around the last window
        const auto middle = points.back().second;
        points.emplace_back("left_side",
                            FindNamed({middle.first - 31, middle.second}, {-1, 0}, "left_side"));
    }
    std::vector<Seen> before;
    for (const auto& point : points) {
        before.push_back(NamedAt(point.second, point.first));
        ASSERT_EQ(NameShown(), point.first)
            << "at " << point.second.first << "," << point.second.second;
    }

    const auto desktopNames = Vorn::Desktop::CursorNames();
    ASSERT_TRUE(Vorn::Desktop::ReplaceCursors(kLaserImage, desktopNames, true));
    for (const auto& point : points) {
        EXPECT_EQ(ShownAt(point.second, kLaser), kLaser) << "over " << point.first;
    }
    EXPECT_EQ(ShownAt(OpenWindow(30, 330, "grabbing", 60), kLaser), kLaser)
        << "over grabbing opened after";

    ASSERT_TRUE(Vorn::Desktop::RestoreCursors(desktopNames));
    for (std::size_t index = 0; index < points.size(); ++index) {
        EXPECT_EQ(ShownAt(points[index].second, before[index]), before[index])
            << "over " << points[index].first;
    }
}

// Any client of the display sets its resources (the desktop's user does with xrdb).
void SetResources(Display* display, const std::string& resources) {
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
    XSync(display, False);
}

// A FIFO with nobody on either end, which holds whoever opens it to read until a writer comes.
struct Fifo {
    explicit Fifo(const fs::path& at) : path(at.string()) {
        fs::create_directories(at.parent_path());
        made = mkfifo(path.c_str(), 0600) == 0;
    }
    // Runs `job` (on a thread of its own), letting go of each open of the FIFO the job makes
    // meanwhile; how many there were.
    template <typename Job>
    int OpensDuring(Job job) const {
        auto running = std::async(std::launch::async, job);
        int opens = 0;
        while (running.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
            // A writer's open succeeds only while a reader waits in the FIFO's open.
            const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                ++opens;
                close(writer);
            }
        }
        running.get();
        return opens;
    }
    std::string path;
    bool made = false;
};

// A theme that is no folder's name, here one that leads out of the search path to a FIFO, is not
// looked in: the way back never opens what lies there, and the search path's own theme comes back.
TEST_P(CursorKeeperTest, AThemeThatLeadsOutOfTheSearchPathIsNotOpened) {
    const fs::path trap = Theme().parent_path() / ("trap-" + std::to_string(GetParam()));
    const Fifo fifo(trap / "cursors/left_ptr");
    ASSERT_TRUE(fifo.made) << std::strerror(errno);
    SetResources(display_, "Xcursor.theme:\t../" + trap.filename().string() + "\n");
    const std::pair<int, int> background{620, 460};
    ASSERT_TRUE(Vorn::Desktop::ReplaceCursors(kLaserImage, kNames, false));
    ASSERT_EQ(ShownAt(background, kLaser), kLaser);

    bool restored = false;
    EXPECT_EQ(fifo.OpensDuring([&] { restored = Vorn::Desktop::RestoreCursors(kNames); }), 0)
        << "the way back opened the FIFO the display's theme leads to";
    EXPECT_TRUE(restored);
    EXPECT_EQ(ShownAt(background, kTheme), kTheme);
}

// Another program with a window of its own on the display (an unmapped input-only window, as a
// cursor owner has), which the server keeps once the program has ended when `retained`
// (RetainPermanent, as for a cursor owner) and destroys with the program's connection otherwise.
struct WindowProgram {
    pid_t pid = -1;
    Window window = None;
};

WindowProgram StartWindowProgram(const std::string& name, bool retained) {
    int ready[2];
    if (pipe(ready) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        Window window = None;
        if (Display* display = XOpenDisplay(name.c_str())) {
            XSetWindowAttributes attributes{};
            attributes.override_redirect = True;
            window = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0,
                                   InputOnly, CopyFromParent, CWOverrideRedirect, &attributes);
            if (retained) {
                XSetCloseDownMode(display, RetainPermanent);
            }
            XSync(display, False);
        }
        (void)!write(ready[1], &window, sizeof window);
        pause();
        _exit(0);
    }
    close(ready[1]);
    WindowProgram program{pid, None};
    if (pid < 0 || read(ready[0], &program.window, sizeof program.window) !=
                       static_cast<ssize_t>(sizeof program.window)) {
        program.window = None;
    }
    close(ready[0]);
    return program;
}

void EndProgram(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The id of a program that has ended.
pid_t EndedProgram() {
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(0);
    }
    waitpid(pid, nullptr, 0);
    return pid;
}

// Names the window on the root window as the newest cursor owner, with `pid` as its program's,
// as a cursor owner announces itself; any client may write these properties.
void NameCursorOwner(Display* display, Window window, pid_t pid) {
    const Atom owner = XInternAtom(display, "_VORN_CURSOR_OWNER", False);
    const unsigned long self = window, program = static_cast<unsigned long>(pid);
    XChangeProperty(display, window, owner, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&self), 1);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&program), 1);
    XChangeProperty(display, DefaultRootWindow(display), owner, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&self), 1);
    XSync(display, False);
}

// The owner of another program's cursors stays while that program runs, though every cursor is
// replaced; once the program has ended, the next replacement lets the server free it.
TEST_P(CursorKeeperTest, AnotherProgramsCursorOwnerIsFreedOnceThatProgramHasEnded) {
    const WindowProgram program = StartWindowProgram(server_->Display(), true);
    ASSERT_NE(program.window, None);
    NameCursorOwner(display_, program.window, program.pid);
    ASSERT_TRUE(Vorn::Desktop::ReplaceCursors(kLaserImage, kNames, false));
    EXPECT_TRUE(DesktopRig::WindowExists(display_, program.window))
        << "freed while its program runs";

    EndProgram(program.pid);
    ASSERT_TRUE(Vorn::Desktop::RestoreCursors(kNames));
    EXPECT_FALSE(DesktopRig::WindowExists(display_, program.window))
        << "kept after its program ended";
}

// Any client may write the properties that name an owner and its program: a window of a running
// program that a third client names as the owner of a program that has ended keeps its program's
// connection (and so the window) through a replacement and a restore.
TEST_P(CursorKeeperTest, AWindowNamedAsTheOwnerOfAnEndedProgramKeepsItsConnection) {
    const WindowProgram program = StartWindowProgram(server_->Display(), false);
    ASSERT_NE(program.window, None);
    NameCursorOwner(display_, program.window, EndedProgram());
    ASSERT_TRUE(Vorn::Desktop::ReplaceCursors(kLaserImage, kNames, false));
    ASSERT_TRUE(Vorn::Desktop::RestoreCursors(kNames));
    EXPECT_TRUE(DesktopRig::WindowExists(display_, program.window))
        << "the program's connection was ended";
    EndProgram(program.pid);
}

INSTANTIATE_TEST_SUITE_P(Desktops, CursorKeeperTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithWindowManager" : "WithoutWindowManager";
                         });

}  // namespace
