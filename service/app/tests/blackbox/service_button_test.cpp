// The real VellixService with the pen simulator, a WebSocket client and, for the hot keys, a
// private X display: the button routes and pushes, button_config.json, the QX1 pen's presses and
// the QX2 pen's hot keys.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "desktop_rig/rig_process.h"
#include "desktop_rig/window_manager.h"
#include "desktop_rig/x_input.h"
#include "laser_desktop.h"
#include "pen_simulator/pen_simulator.h"
#include "service_rig.h"
#include "service_test_support.h"
#include "session_leader.h"
#include "vorn/logind_rig/logind_mock_rig.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/quiet_display.h"
#include "vorn/test_support/recording_program.h"
#include "vorn/test_support/scripted_display.h"
#include "vorn/test_support/text_file.h"
#include "vorn/test_support/throwaway_account.h"
#include "vorn/testing/local_client.h"

// Last: Xlib's macros (None, Status, ...) clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace vellix {
namespace testing {
namespace {

using nlohmann::json;
using pen_simulator::Dongle;
using Vorn::Testing::HttpCall;
using Vorn::Testing::WebsocketClient;

constexpr const char* kNoApplication = "当前路径下无法找到设置的应用，请重新配置";
constexpr const char* kNoMagnifier = "未找到放大镜插件, 请重新安装VellixAssistant";
constexpr const char* kNoAnnotation = "未安装批注插件，请重新安装VellixAssistant";

const std::string kFirstRunFile =
    R"({"longPress":{"appPath":"","options":["启动/退出批注","打开应用"],"selectedIndex":0},)"
    R"("shortPress":{"appPath":"","options":["播放/退出PPT","打开应用"],"selectedIndex":0}})";

// Whether the process has ended (gone, or left for its new parent to reap).
bool Ended(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("State:", 0) == 0) {
            return line.find('Z') != std::string::npos;
        }
    }
    return true;
}

std::string Toast(const std::string& message) {
    return json{{"message", message}, {"type", 1}}.dump();
}

class ServiceButtonTest : public ::testing::Test {
protected:
    // The display the service's desktop is on; empty for none. On a display the desktop's user is
    // this account (the service starts the desktop helper for it).
    void StartService(const std::string& display) {
        simulator_ = std::make_unique<pen_simulator::PenSimulator>(rig_.Folder());
        UsePenSimulator(rig_, *simulator_);
        rig_.SetEnvironment("VORN_DESKTOP_DISPLAY", display);  // the rig names this account
        ASSERT_TRUE(rig_.Start());
        ASSERT_TRUE(client_.Connect(rig_.Port(), "/VellixService"));
    }
    // The service finds the desktop through the test's logind (LogindMockRig's system bus).
    void StartServiceWithLogind() {
        simulator_ = std::make_unique<pen_simulator::PenSimulator>(rig_.Folder());
        UsePenSimulator(rig_, *simulator_);
        rig_.SetEnvironment("DBUS_SYSTEM_BUS_ADDRESS", std::getenv("DBUS_SYSTEM_BUS_ADDRESS"));
        ASSERT_TRUE(rig_.Start());
        ASSERT_TRUE(client_.Connect(rig_.Port(), "/VellixService"));
    }
    // Whether a hot key pressed on `display` is heard.
    bool HotKeyHeardOn(const std::string& display) {
        return PressOnKeyUntilHeard(pushes_, display);
    }
    void TearDown() override {
        client_.Close();
        rig_.Stop();
    }

    json Post(const std::string& route, const std::string& body) {
        const auto reply = HttpCall(rig_.Port(), "POST", route, body, {{"x-auth-traceid", "T1"}});
        EXPECT_EQ(reply.status, 200) << route << " " << body;
        return reply.body.empty() ? json() : json::parse(reply.body);
    }
    std::string ConfigFile() const {
        return rig_.Folder() + "/data/VellixService/button_config.json";
    }
    void ConnectQX1() {
        pen_simulator::PenProfile profile;
        profile.model = pen_simulator::PenModel::QX1;
        simulator_->AttachPen(Dongle::External, profile);
        simulator_->Present(Dongle::External);
        ASSERT_TRUE(pushes_.Await("/connectState", R"({"from":1,"state":"connect"})"));
    }

    ServiceRig rig_;
    std::unique_ptr<pen_simulator::PenSimulator> simulator_;
    WebsocketClient client_;
    PushReader pushes_{client_};
};

// A route, a request body and the reply it gets, in the order the routes are called.
struct RouteCase {
    const char* route;
    const char* body;
    const char* reply;
};

const RouteCase kRouteCases[] = {
    {"/api/v1/setBrush", R"({"color":2,"thickness":1})",
     R"({"code":"000000","data":{"currentColor":2,"currentThickness":1},"message":""})"},
    {"/api/v1/setBrush", R"({"color":"4"})",
     R"({"code":"000000","data":{"currentColor":2,"currentThickness":1},"message":""})"},
    {"/api/v1/setBrush", "[]", R"({"code":"00000001","data":null,"message":"ilegal param"})"},
    {"/api/v1/setBrush", R"({"color":9})",
     R"({"code":"00000002","data":null,"message":"ilegal param"})"},
    {"/api/v1/switchFunction", R"({"function":1})",
     R"({"code":"000000","data":{"function":1},"message":""})"},
    {"/api/v1/switchFunction", R"({"function":1.0})",
     R"({"code":"000000","data":null,"message":""})"},
    {"/api/v1/switchFunction", R"({"function":7})",
     R"({"code":"00000003","data":null,"message":"ilegal param"})"},
    {"/api/v1/switchFunction", "1", R"({"code":"00000002","data":null,"message":"ilegal param"})"},
    {"/api/v1/setFunctionKey", R"({"enable":true})",
     R"({"code":"000000","data":null,"message":""})"},
    {"/api/v1/setFunctionKey", "null",
     R"({"code":"00000001","data":null,"message":"ilegal param"})"},
    {"/api/v1/buttonFunction/switch", R"({"name":"pressShort","index":1})",
     R"({"code":"000000","data":null,"message":""})"},
    {"/api/v1/buttonFunction/switch", "[]",
     R"({"code":"00000002","data":null,"message":"ilegal param"})"},
    {"/api/v1/buttonFunction/switch", R"({"name":"pressSide","index":0})",
     R"({"code":"00000003","data":null,"message":"ilegal param"})"},
    {"/api/v1/buttonFunction/switch", R"({"name":"pressLong","index":2})",
     R"({"code":"00000004","data":null,"message":"ilegal param"})"},
    {"/api/v1/buttonFunction/path", R"({"name":"pressLong","index":1,"path":"/bin/sh"})",
     R"({"code":"000000","data":null,"message":""})"},
    {"/api/v1/buttonFunction/path", R"({"name":"pressLong","index":1,"path":"sh"})",
     R"({"code":"00000005","data":null,"message":"ilegal param"})"},
    {"/api/v1/buttonFunction/path", R"({"name":"pressLong","index":1,"path":"/bin/s\th"})",
     R"({"code":"00000005","data":null,"message":"ilegal param"})"},
};

// A first run writes the default button_config.json, and a client is told the defaults.
TEST_F(ServiceButtonTest, AFirstRunWritesTheDefaultsAndClientsAreToldThem) {
    StartService("");
    EXPECT_EQ(Vorn::Testing::ReadText(ConfigFile()), kFirstRunFile);
    ASSERT_TRUE(pushes_.Next("/brush"));
    ASSERT_TRUE(pushes_.Await("/functionKey/entry", R"({"enable":false})"));
    ASSERT_TRUE(pushes_.Await(
        "/qx1/buttonFunction/list",
        R"({"pressLong":[{"function":{"index":0,"intent":"","name":"启动/退出批注"}},)"
        R"({"function":{"index":1,"intent":"open_dialog_filter","name":"打开应用"}}],)"
        R"("pressLongSelectedIndex":0,)"
        R"("pressShort":[{"function":{"index":0,"intent":"","name":"播放/退出PPT"}},)"
        R"({"function":{"index":1,"intent":"open_dialog_filter","name":"打开应用"}}],)"
        R"("pressShortSelectedIndex":0})"));
}

// Each route answers its reply or its error pair (kRouteCases); what they changed is saved and
// pushed as the list.
TEST_F(ServiceButtonTest, RoutesAnswerTheirRepliesAndErrorPairs) {
    // An application path is looked at with the desktop user's rights: there must be one.
    rig_.SetEnvironment("VORN_SESSION_UID", std::to_string(getuid()));
    StartService("");
    for (const auto& test : kRouteCases) {
        EXPECT_EQ(Post(test.route, test.body).dump(), test.reply) << test.route << " " << test.body;
    }
    EXPECT_EQ(HttpCall(rig_.Port(), "POST", "/api/v1/buttonFunction/update", "").body, "");
    ASSERT_TRUE(pushes_.Await(
        "/qx1/buttonFunction/list",
        R"({"pressLong":[{"function":{"index":0,"intent":"","name":"启动/退出批注"}},)"
        R"({"function":{"index":1,"name":"打开sh"}}],"pressLongSelectedIndex":1,)"
        R"("pressShort":[{"function":{"index":0,"intent":"","name":"播放/退出PPT"}},)"
        R"({"function":{"index":1,"name":"打开应用"}}],"pressShortSelectedIndex":1})"));
    EXPECT_EQ(Vorn::Testing::ReadText(ConfigFile()),
              R"({"longPress":{"appPath":"/bin/sh","options":["启动/退出批注","打开应用"],)"
              R"("selectedIndex":1},"shortPress":{"appPath":"","options":["播放/退出PPT",)"
              R"("打开应用"],"selectedIndex":1}})");
}

// Bodies that are not JSON or members of the wrong type leave the handler: the server answers,
// and the service goes on.
TEST_F(ServiceButtonTest, BodiesThatCannotBeReadAreAnsweredAndTheServiceGoesOn) {
    StartService("");
    for (const char* route : {"/api/v1/setBrush", "/api/v1/buttonFunction/switch"}) {
        EXPECT_EQ(HttpCall(rig_.Port(), "POST", route, "{not json").status, 500) << route;
    }
    EXPECT_EQ(HttpCall(rig_.Port(), "POST", "/api/v1/setFunctionKey", R"({"enable":"yes"})").status,
              500);
    EXPECT_EQ(Post("/api/v1/setBrush", R"({"color":2,"thickness":1})")["code"], "000000");
    EXPECT_EQ(rig_.Stop(), 0);
}

// A client that connects later is told the kept brush and function-key choice.
TEST_F(ServiceButtonTest, AClientThatConnectsLaterIsToldTheKeptChoices) {
    StartService("");
    EXPECT_EQ(Post("/api/v1/setBrush", R"({"color":2,"thickness":1})")["code"], "000000");
    EXPECT_EQ(Post("/api/v1/setFunctionKey", R"({"enable":true})")["code"], "000000");

    WebsocketClient second;
    ASSERT_TRUE(second.Connect(rig_.Port(), "/VellixService"));
    PushReader secondPushes(second);
    EXPECT_TRUE(secondPushes.Await("/brush", R"({"color":2,"thickness":1})"));
    EXPECT_TRUE(secondPushes.Await("/functionKey/entry", R"({"enable":true})"));
    EXPECT_EQ(rig_.Stop(), 0);
}

// Without a display the QX1 presses still run their functions (the ones that need no desktop
// answer with their toasts), the desktop helper says once that no display is named however often
// it is asked, and the service keeps answering.
TEST_F(ServiceButtonTest, QX1PressesDriveTheFunctionsAndNoDesktopIsLoggedOnce) {
    // A user, whose rights the application path is looked at with, but no display.
    rig_.SetEnvironment("VORN_SESSION_UID", std::to_string(getuid()));
    StartService("");
    ASSERT_TRUE(pushes_.Next("/qx1/buttonFunction/list")) << "pushed to each new client";
    ConnectQX1();
    bool listPushed = pushes_.Seen("/qx1/buttonFunction/list").size() > 1;
    listPushed = listPushed || pushes_.Next("/qx1/buttonFunction/list");
    ASSERT_TRUE(listPushed) << "a QX1 pen's connection pushes the list";

    simulator_->SendButton(Dongle::External, true);  // long press: annotation, not installed
    ASSERT_TRUE(pushes_.Await("/toastMessage", Toast(kNoAnnotation)));

    const std::string program = rig_.Folder() + "/app";
    std::filesystem::copy_file("/bin/true", program);
    EXPECT_EQ(Post("/api/v1/buttonFunction/path",
                   json{{"name", "pressLong"}, {"index", 1}, {"path", program}}.dump())["code"],
              "000000");
    std::filesystem::remove(program);
    for (int press = 0; press < 3; ++press) {
        simulator_->SendButton(Dongle::External, false);  // short press: slide show keys
    }
    simulator_->SendButton(Dongle::External, true);  // long press: the application, gone now
    ASSERT_TRUE(pushes_.Await("/toastMessage", Toast(kNoApplication)));

    EXPECT_EQ(Post("/api/v1/setBrush", "{}")["code"], "000000");
    EXPECT_EQ(rig_.Stop(), 0);
    EXPECT_EQ(CountInLogs(rig_.LogFolder(), "no display is named"), 1);
    EXPECT_EQ(CountInLogs(rig_.LogFolder(), "QX1 Func ShortPress"), 3);
}

// A launcher picked for the application key starts its application for the desktop's user, in
// the launcher's folder, with the Exec line's field codes filled in, on /dev/null.
TEST_F(ServiceButtonTest, TheApplicationKeyStartsTheApplicationOfALauncher) {
    const std::string record = rig_.Folder() + "/record", work = rig_.Folder() + "/work";
    const std::string launcher = rig_.Folder() + "/recorder.desktop";
    const std::string program = rig_.Folder() + "/recorder";
    std::filesystem::create_directories(work);
    // The user's program gets the user's environment, not the service's: it names its record
    // file itself.
    Vorn::Testing::WriteRecordingProgram(program, DesktopRig::RigProgram("vorn_record_args"),
                                         record);
    std::filesystem::permissions(program, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    Vorn::Testing::WriteText(launcher, "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" +
                                           program + " --title %c %U\nPath=" + work + "\n");
    rig_.SetEnvironment("VORN_SESSION_UID", std::to_string(getuid()));
    StartService("");
    ConnectQX1();
    EXPECT_EQ(Post("/api/v1/buttonFunction/path",
                   json{{"name", "pressLong"}, {"index", 1}, {"path", launcher}}.dump())["code"],
              "000000");
    simulator_->SendButton(Dongle::External, true);  // long press: the application

    ASSERT_TRUE(Vorn::Testing::Eventually([&] { return std::filesystem::exists(record); }));
    const auto lines = Vorn::Testing::ReadLines(record);
    for (const std::string& line : {"cwd=" + work, std::string("arg=--title"),
                                    std::string("arg=Recorder"), std::string("fds=0,1,2")}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "arg=Recorder"), 1);
}

// A corrupt button_config.json does not stop the service: it is kept aside and the defaults
// are written and used.
TEST_F(ServiceButtonTest, ACorruptConfigurationFileIsKeptAsideAndReplaced) {
    std::filesystem::create_directories(rig_.Folder() + "/data/VellixService");
    Vorn::Testing::WriteText(ConfigFile(), R"({"shortPress":{"options":3}})");
    StartService("");
    EXPECT_EQ(Vorn::Testing::ReadText(ConfigFile()), kFirstRunFile);
    int keptAside = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(rig_.Folder() + "/data/VellixService")) {
        if (entry.path().filename().string().rfind("button_config.json.damaged-", 0) == 0) {
            EXPECT_EQ(Vorn::Testing::ReadText(entry.path()), R"({"shortPress":{"options":3}})");
            ++keptAside;
        }
    }
    EXPECT_EQ(keptAside, 1);
}

// On a desktop the QX1 pen's click starts the slide show in the focused program and the next one
// ends it there.
TEST_F(ServiceButtonTest, QX1ClicksStartAndEndTheSlideShowOnTheDesktop) {
    DesktopRig::XvfbServer server;
    if (!server.Running()) {
        GTEST_SKIP() << "no private X server: " << server.Problem();
    }
    StartService(server.Display());
    DesktopRig::RigProcess presentation({DesktopRig::RigProgram("vorn_x_recorder")},
                                        {"DISPLAY=" + server.Display()});
    ASSERT_FALSE(presentation.TakeLine("focus ").empty());
    ConnectQX1();
    simulator_->SendButton(Dongle::External, false);
    for (const char* line : {"key down Shift_L", "key down F5", "key up F5", "key up Shift_L"}) {
        EXPECT_EQ(presentation.TakeLine("key "), line);
    }
    simulator_->SendButton(Dongle::External, false);
    EXPECT_EQ(presentation.TakeLine("key "), "key down Escape");
    EXPECT_EQ(presentation.TakeLine("key "), "key up Escape");
}

// Ctrl+Alt+Shift+1..6 on the service's desktop drive the QX2 pen's functions, and each one's
// event reaches the client.
TEST_F(ServiceButtonTest, HotKeysDriveTheQX2Functions) {
    DesktopRig::XvfbServer server;
    if (!server.Running()) {
        GTEST_SKIP() << "no private X server: " << server.Problem();
    }
    StartService(server.Display());
    EXPECT_EQ(Post("/api/v1/setFunctionKey", R"({"enable":true})")["code"], "000000");
    WebsocketClient client;
    ASSERT_TRUE(client.Connect(rig_.Port(), "/VellixService"));
    PushReader pushes(client);
    const auto brushText = pushes.Next("/brush");
    ASSERT_TRUE(brushText);
    const auto brush = json::parse(*brushText);
    ASSERT_TRUE(pushes.Await("/functionKey/entry", R"({"enable":true})"));

    const auto chord = [&server](std::uint32_t digit) { PressChord(server.Display(), digit); };
    ASSERT_TRUE(PressOnKeyUntilHeard(pushes, server.Display()));
    EXPECT_TRUE(pushes.Await("/cursor", R"({"show":true})"));
    chord('4');
    EXPECT_TRUE(pushes.Await("/functionKey/state", R"({"index":0,"state":false})"));
    chord('2');
    EXPECT_TRUE(pushes.Await("/functionKey/switch", R"({"index":1})"));
    chord('5');
    const int nextColor = (brush["color"].get<int>() + 1) % 8;
    EXPECT_TRUE(pushes.Await("/brush",
                             json{{"color", nextColor}, {"thickness", brush["thickness"]}}.dump()));
    chord('6');
    EXPECT_TRUE(pushes.Await("/toastMessage", Toast(kNoAnnotation)));
    chord('3');  // the magnifier is selected now: its plug-in is missing
    EXPECT_TRUE(pushes.Await("/functionKey/state", R"({"index":1,"state":true})"));
    // The toast may come before the state push or after it.
    const bool toasted = pushes.Count("/toastMessage", Toast(kNoMagnifier)) == 1 ||
                         pushes.Await("/toastMessage", Toast(kNoMagnifier));
    EXPECT_TRUE(toasted);

    // With the function key turned off (applied when the next client connects), the switch key
    // only tells the user that it is off.
    EXPECT_EQ(Post("/api/v1/setFunctionKey", R"({"enable":false})")["code"], "000000");
    WebsocketClient late;
    ASSERT_TRUE(late.Connect(rig_.Port(), "/VellixService"));
    ASSERT_TRUE(pushes.Await("/functionKey/entry", R"({"enable":false})"));
    chord('2');
    EXPECT_TRUE(pushes.Await("/functionKey/openNotice", "null"));
    EXPECT_EQ(pushes.Seen("/functionKey/switch").size(), 1u);
}

// The deployed service's laser cursor (the file the build put beside the program) on a desktop
// without a cursor theme, whose programs show the core font's arrow: each Ctrl+Alt+Shift+3 shows
// the red dot at the size the desktop asks for, each Ctrl+Alt+Shift+4 the user's arrow again.
TEST_F(ServiceButtonTest, EachOnKeyShowsTheLaserCursorAndEachOffKeyTheUsersCursor) {
    DesktopRig::XvfbServer server;
    if (!server.Running()) {
        GTEST_SKIP() << "no private X server: " << server.Problem();
    }
    Display* display = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(display, nullptr);
    // The desktop session's resources ask for cursors of 48 pixels.
    const std::string resources = "Xcursor.size:\t48\n";
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
    XSync(display, False);
    const std::string noThemes = rig_.Folder() + "/no-cursor-themes";
    std::filesystem::create_directories(noThemes);
    rig_.SetEnvironment("XCURSOR_PATH", noThemes);
    DesktopRig::RigProcess program({DesktopRig::RigProgram("vorn_x_recorder")},
                                   {"DISPLAY=" + server.Display(), "XCURSOR_PATH=" + noThemes});
    ASSERT_FALSE(program.TakeLine("focus ").empty());
    ASSERT_TRUE(DesktopRig::MovePointer(display, 320, 240));  // over the program's window
    const ShownCursor users = CursorOf(display);
    ASSERT_FALSE(users.IsLaserDot(48));
    StartService(server.Display());

    const auto chord = [&server](std::uint32_t digit) { PressChord(server.Display(), digit); };
    ASSERT_TRUE(PressOnKeyUntilHeard(pushes_, server.Display()));
    const auto isLaser = [](const ShownCursor& shown) { return shown.IsLaserDot(48); };
    const auto isUsers = [&users](const ShownCursor& shown) { return shown == users; };
    for (int round = 1; round <= 3; ++round) {
        if (round > 1) {
            chord('3');
            ASSERT_TRUE(pushes_.Await("/functionKey/state", R"({"index":0,"state":true})"));
        }
        EXPECT_TRUE(isLaser(AwaitCursor(display, isLaser)))
            << "on-key " << round << " shows " << CursorOf(display);
        chord('4');
        ASSERT_TRUE(pushes_.Await("/functionKey/state", R"({"index":0,"state":false})"));
        EXPECT_TRUE(isUsers(AwaitCursor(display, isUsers)))
            << "off-key " << round << " shows " << CursorOf(display);
    }
    XCloseDisplay(display);
}

// A display of the desktop's user that takes connections and never answers holds neither the
// service's start (it serves at once) nor its stop.
TEST_F(ServiceButtonTest, ASilentDisplayHoldsNeitherTheStartNorTheStop) {
    Vorn::Testing::QuietDisplay silent;
    ASSERT_FALSE(silent.Name().empty());
    StartService(silent.Name());
    EXPECT_EQ(Post("/api/v1/setFunctionKey", R"({"enable":true})")["code"], "000000");
    client_.Close();
    EXPECT_EQ(rig_.Stop(), 0);
}

// The desktop's user, as logind tells it, changes from an account whose display takes
// connections and never answers to another account on a working display: the hot keys work
// there, and the service still stops in time.
TEST_F(ServiceButtonTest, TheNextDesktopUserGetsTheHotKeysAfterOneWhoseDisplayIsSilent) {
    DesktopRig::XvfbServer server;
    if (!server.Running()) {
        GTEST_SKIP() << "no private X server: " << server.Problem();
    }
    std::string whyNot;
    const auto first = Vorn::Testing::ThrowawayAccount::Create(whyNot);
    const auto next = first ? Vorn::Testing::ThrowawayAccount::Create(whyNot) : nullptr;
    if (!next) {
        GTEST_SKIP() << "no throwaway accounts: " << whyNot;
    }
    Vorn::Testing::LogindMockRig logind;
    ASSERT_TRUE(logind.Running()) << logind.Problem();
    Vorn::Testing::QuietDisplay silent;
    ASSERT_FALSE(silent.Name().empty());
    const SessionLeader firstLeader(*first, {"DISPLAY=" + silent.Name()});
    const SessionLeader nextLeader(*next, {"DISPLAY=" + server.Display()});
    ASSERT_TRUE(logind.AddSession({"2", "seat0", first->Uid(), "x11", firstLeader.Pid()}))
        << logind.Problem();

    StartServiceWithLogind();

    ASSERT_TRUE(logind.AddSession({"3", "seat0", next->Uid(), "x11", nextLeader.Pid()}))
        << logind.Problem();
    EXPECT_TRUE(HotKeyHeardOn(server.Display()));
    client_.Close();
    EXPECT_EQ(rig_.Stop(), 0);
}

// What the display of the desktop's last user does once that user has used it.
enum class LastDisplay {
    Serves,       // a working display
    Halts,        // a working display that halts (SIGSTOP) after the first click, as a hung one
    AnswersOnce,  // answers the first check of a connection and then stalls it
    StallsXOpenDisplaysRequests,  // answers the connection setup, never a request
};

// The display of the desktop's last user, made as LastDisplay says, with a recorder of the keys it
// gets where it is a working display.
class LastUsersDisplay {
public:
    explicit LastUsersDisplay(LastDisplay manner) {
        if (manner == LastDisplay::AnswersOnce) {
            quiet_.emplace(Vorn::Testing::QuietDisplay::Manner::AnswersOnce);
            name_ = quiet_->Name();
            return;
        }
        if (manner == LastDisplay::StallsXOpenDisplaysRequests) {
            stalling_.emplace(Vorn::Testing::ScriptedDisplay::Script{true, 0, false, -1});
            name_ = stalling_->Name();
            return;
        }
        server_.emplace();
        if (server_->Running()) {
            name_ = server_->Display();
            keys_.emplace(std::vector<std::string>{DesktopRig::RigProgram("vorn_x_recorder")},
                          std::vector<std::string>{"DISPLAY=" + name_});
        }
    }
    ~LastUsersDisplay() {
        if (server_) {
            server_->Resume();
        }
    }

    // Empty when it could not be made.
    const std::string& Name() const { return name_; }
    // The recorder's next key line, or its focus line; empty where nothing records (a display
    // that stalls) or nothing came within `limit`.
    std::string TakeLine(const std::string& prefix,
                         std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        return keys_ ? keys_->TakeLine(prefix, limit) : "";
    }
    bool Records() const { return keys_.has_value(); }
    void Halt() { server_->Pause(); }
    // The display that answers the connection setup and never a request, where it is one.
    Vorn::Testing::ScriptedDisplay* Stalling() { return stalling_ ? &*stalling_ : nullptr; }

private:
    std::optional<DesktopRig::XvfbServer> server_;
    std::optional<Vorn::Testing::QuietDisplay> quiet_;
    std::optional<Vorn::Testing::ScriptedDisplay> stalling_;
    std::optional<DesktopRig::RigProcess> keys_;
    std::string name_;
};

// Two accounts on displays of their own, the last user's first on seat0 as the test's logind
// tells it, and the service started with a QX1 pen connected; skipped where private X servers or
// accounts cannot be had.
class ServiceDesktopChangeTest : public ServiceButtonTest,
                                 public ::testing::WithParamInterface<LastDisplay> {
protected:
    void SetUp() override {
        if (!server_.Running() || lastDisplay_.Name().empty()) {
            GTEST_SKIP() << "no private X servers: " << server_.Problem();
        }
        std::string whyNot;
        last_ = Vorn::Testing::ThrowawayAccount::Create(whyNot);
        next_ = last_ ? Vorn::Testing::ThrowawayAccount::Create(whyNot) : nullptr;
        if (!next_) {
            GTEST_SKIP() << "no throwaway accounts: " << whyNot;
        }
        ASSERT_TRUE(logind_.Running()) << logind_.Problem();
        if (lastDisplay_.Records()) {
            ASSERT_FALSE(lastDisplay_.TakeLine("focus ").empty());
        }
        nextKeys_.emplace(std::vector<std::string>{DesktopRig::RigProgram("vorn_x_recorder")},
                          std::vector<std::string>{"DISPLAY=" + server_.Display()});
        ASSERT_FALSE(nextKeys_->TakeLine("focus ").empty());
        lastLeader_.emplace(*last_, std::vector<std::string>{"DISPLAY=" + lastDisplay_.Name()});
        nextLeader_.emplace(*next_, std::vector<std::string>{"DISPLAY=" + server_.Display()});
        ASSERT_TRUE(logind_.AddSession({"2", "seat0", last_->Uid(), "x11", lastLeader_->Pid()}))
            << logind_.Problem();
        ASSERT_NO_FATAL_FAILURE(StartServiceWithLogind());
        ASSERT_NO_FATAL_FAILURE(ConnectQX1());
    }

    // A click of the last user's (the slide show's keys) that waits on the last user's display:
    // one that halts after the first click's keys or stalls that click's opening.
    void LeaveALastUsersClickWaiting() {
        simulator_->SendButton(Dongle::External, false);
        if (lastDisplay_.Records()) {
            EXPECT_EQ(lastDisplay_.TakeLine("key "), "key down Shift_L");
        }
        if (auto* stalling = lastDisplay_.Stalling()) {
            // The last user's helper opens it for the click, and waits there.
            ASSERT_TRUE(Vorn::Testing::Eventually([&] { return stalling->Connections() >= 1; }));
        }
        if (GetParam() == LastDisplay::Halts) {
            for (int line = 0; line < 3; ++line) {
                lastDisplay_.TakeLine("key ");
            }
            lastDisplay_.Halt();
            simulator_->SendButton(Dongle::External, false);  // waits on the halted display
        }
    }

    // logind tells that the next user's session is seat0's active one now.
    void ChangeTheDesktopsUser() {
        ASSERT_TRUE(logind_.AddSession({"3", "seat0", next_->Uid(), "x11", nextLeader_->Pid()}))
            << logind_.Problem();
        // logind writes its session records as it tells of the change; the mock only tells. A
        // record made and removed at once stands for that, for the watch of the served desktop's
        // hot keys.
        const std::string record = "/run/systemd/sessions/vorn-test-" + std::to_string(getpid());
        if (std::ofstream(record).good()) {
            unlink(record.c_str());
        }
    }

    DesktopRig::XvfbServer server_;  // the next user's
    LastUsersDisplay lastDisplay_{GetParam()};
    std::unique_ptr<Vorn::Testing::ThrowawayAccount> last_;
    std::unique_ptr<Vorn::Testing::ThrowawayAccount> next_;
    Vorn::Testing::LogindMockRig logind_;
    std::optional<DesktopRig::RigProcess> nextKeys_;
    std::optional<SessionLeader> lastLeader_;
    std::optional<SessionLeader> nextLeader_;
};

// The desktop's user, as logind tells it, changes from one account to another on a display of
// its own while the last one's display serves, halts in a click's keys, or stalls its opening
// (before or after the connection setup) in the last user's desktop helper: the next user's
// clicks type into the next user's display and nothing more into the last one's, the helper that
// waited on the last display is ended, the next user's hot keys work, and the service stops at
// once with 0.
TEST_P(ServiceDesktopChangeTest, TheNextDesktopUsersClicksAndHotKeysReachTheNextUsersDisplay) {
    ASSERT_NO_FATAL_FAILURE(LeaveALastUsersClickWaiting());
    ASSERT_NO_FATAL_FAILURE(ChangeTheDesktopsUser());
    // The clicks, in order after the one that waits on the last display, reach the next one's.
    for (int click = 0; click < 2; ++click) {
        simulator_->SendButton(Dongle::External, false);
    }
    EXPECT_FALSE(nextKeys_->TakeLine("key ").empty());
    if (auto* stalling = lastDisplay_.Stalling()) {
        EXPECT_TRUE(Vorn::Testing::Eventually([&] { return stalling->Ended() >= 1; }))
            << "the last user's helper, which waited on the stalled display, was not ended";
    }
    EXPECT_TRUE(HotKeyHeardOn(server_.Display()));
    if (GetParam() == LastDisplay::Serves) {
        for (int line = 0; line < 3; ++line) {
            lastDisplay_.TakeLine("key ");  // the rest of the first click's
        }
        EXPECT_EQ(lastDisplay_.TakeLine("key ", std::chrono::milliseconds(500)), "");
    }
    client_.Close();
    const auto stopping = std::chrono::steady_clock::now();
    EXPECT_EQ(rig_.Stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5));
}

// The last user's click waits on a display that halted: the next user's click, once the desktop is
// the next user's, reaches the next user's display within a second of the press.
class ServiceSlowDesktopChangeTest : public ServiceDesktopChangeTest {};
TEST_P(ServiceSlowDesktopChangeTest, TheNextUsersClickTypesWithinASecondOfThePress) {
    ASSERT_NO_FATAL_FAILURE(LeaveALastUsersClickWaiting());
    ASSERT_NO_FATAL_FAILURE(ChangeTheDesktopsUser());
    const auto pressed = std::chrono::steady_clock::now();
    simulator_->SendButton(Dongle::External, false);
    EXPECT_FALSE(nextKeys_->TakeLine("key ").empty());
    const auto typed = std::chrono::steady_clock::now() - pressed;
    EXPECT_LT(typed, std::chrono::seconds(1))
        << std::chrono::duration_cast<std::chrono::milliseconds>(typed).count()
        << " ms from the press to its first key";
}

INSTANTIATE_TEST_SUITE_P(LastDisplays, ServiceDesktopChangeTest,
                         ::testing::Values(LastDisplay::Serves, LastDisplay::Halts,
                                           LastDisplay::AnswersOnce,
                                           LastDisplay::StallsXOpenDisplaysRequests),
                         [](const ::testing::TestParamInfo<LastDisplay>& info) {
                             switch (info.param) {
                                 case LastDisplay::Serves:
                                     return "Serves";
                                 case LastDisplay::Halts:
                                     return "Halts";
                                 case LastDisplay::AnswersOnce:
                                     return "AnswersOnce";
                                 case LastDisplay::StallsXOpenDisplaysRequests:
                                     return "StallsXOpenDisplaysRequests";
                             }
                             return "";
                         });

INSTANTIATE_TEST_SUITE_P(SlowLastDisplays, ServiceSlowDesktopChangeTest,
                         ::testing::Values(LastDisplay::Halts),
                         [](const ::testing::TestParamInfo<LastDisplay>&) { return "Halts"; });

class ServiceLaserTest : public ServiceButtonTest {
protected:
    // The desktop of the test, which outlives the service: a service whose X server went away
    // before it stopped would reach the next server of the same number, another test's.
    void SetUp() override {
        desktop_ = std::make_unique<LaserDesktop>(rig_.Folder() + "/desktop", WithWindowManager());
        if (!desktop_->Problem().empty()) {
            GTEST_SKIP() << desktop_->Problem();
        }
    }
    virtual bool WithWindowManager() const { return false; }
    LaserDesktop& Desktop() { return *desktop_; }
    void TearDown() override {
        ServiceButtonTest::TearDown();
        desktop_.reset();
    }

    // The service on the desktop, with the laser switched on by Ctrl+Alt+Shift+3.
    void StartWithLaserOn(const LaserDesktop& desktop) {
        rig_.SetEnvironment("XCURSOR_PATH", desktop.Theme());
        ASSERT_NO_FATAL_FAILURE(StartService(desktop.Name()));
        ASSERT_TRUE(PressOnKeyUntilHeard(pushes_, desktop.Name()));
    }

private:
    std::unique_ptr<LaserDesktop> desktop_;
};

class ServiceLaserDesktopTest : public ServiceLaserTest,
                                public ::testing::WithParamInterface<bool> {
protected:
    bool WithWindowManager() const override { return GetParam(); }
};

// While the laser is on it shows over the desktop background and over a program's window opened
// after the on-key; the off-key puts the user's arrow back over both.
TEST_P(ServiceLaserDesktopTest, TheLaserShowsOverTheBackgroundAndOverWindowsOpenedLater) {
    LaserDesktop& desktop = Desktop();
    ASSERT_NO_FATAL_FAILURE(StartWithLaserOn(desktop));
    EXPECT_TRUE(IsLaser(desktop.At(600, 440, IsLaser))) << "over the background";
    auto program = desktop.OpenProgram();
    EXPECT_TRUE(IsLaser(desktop.At(320, 240, IsLaser))) << "over a window opened later";

    PressChord(desktop.Name(), '4');
    ASSERT_TRUE(pushes_.Await("/functionKey/state", R"({"index":0,"state":false})"));
    desktop.ExpectUsersArrowOverWindowThenBackground(*program);
}

INSTANTIATE_TEST_SUITE_P(Desktops, ServiceLaserDesktopTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithWindowManager" : "WithoutWindowManager";
                         });

// A service told to stop (SIGTERM, as Ctrl+C of the run script does) switches the laser off first:
// the client hears it, as from the off-key, before the service ends, and the user's cursors are
// back by then (its desktop helper puts them back as it is ended, and the service awaits that).
TEST_F(ServiceLaserTest, AServiceThatStopsSwitchesTheLaserOffFirst) {
    LaserDesktop& desktop = Desktop();
    auto program = desktop.OpenProgram();
    ASSERT_NO_FATAL_FAILURE(StartWithLaserOn(desktop));
    ASSERT_TRUE(IsLaser(desktop.At(320, 240, IsLaser)));
    const auto helpers = HelpersOf(rig_.Pid(), "vorn_desktop_helper");
    ASSERT_EQ(helpers.size(), 1u);

    EXPECT_EQ(rig_.Stop(), 0);
    EXPECT_TRUE(IsUsersArrow(desktop.ShownNow())) << "as the service ended: " << desktop.ShownNow();
    EXPECT_TRUE(Ended(helpers.front()));
    EXPECT_TRUE(pushes_.Await("/functionKey/state", R"({"index":0,"state":false})"));
    EXPECT_TRUE(pushes_.Await("/cursor", R"({"show":false})"));
    desktop.ExpectUsersArrowOverWindowThenBackground(*program);
}

// After a killed service (its desktop helper killed with it, as a service manager ends the whole
// unit) the next start's off-key puts the user's arrow back, over a window and over the
// background, though that start never switched the laser on.
TEST_F(ServiceLaserTest, AfterAKilledServiceTheNextStartsOffKeyPutsTheUsersCursorsBack) {
    LaserDesktop& desktop = Desktop();
    auto program = desktop.OpenProgram();
    ASSERT_NO_FATAL_FAILURE(StartWithLaserOn(desktop));
    ASSERT_TRUE(IsLaser(desktop.At(320, 240, IsLaser)));

    client_.Close();
    const auto helpers = HelpersOf(rig_.Pid(), "vorn_desktop_helper");
    ASSERT_EQ(helpers.size(), 1u);
    kill(helpers.front(), SIGKILL);
    kill(rig_.Pid(), SIGKILL);
    rig_.Stop();  // reaps it
    const ShownCursor afterKill = desktop.At(320, 240, IsLaser);
    EXPECT_TRUE(IsLaser(afterKill)) << "once the service was killed: " << afterKill;
    const Window killedRunsOwner = desktop.CursorOwner();
    ASSERT_NE(killedRunsOwner, None);
    ASSERT_TRUE(rig_.Start());
    ASSERT_TRUE(client_.Connect(rig_.Port(), "/VellixService"));
    PushReader pushes(client_);
    for (int attempt = 0; attempt < 30; ++attempt) {  // the chords are grabbed while it starts
        PressChord(desktop.Name(), '4');
        if (pushes.Await("/functionKey/state", R"({"index":0,"state":false})",
                         std::chrono::seconds(1))) {
            break;
        }
    }
    desktop.ExpectUsersArrowOverWindowThenBackground(*program);
    // The killed run's cursors, kept for it by the X server, are shown nowhere now and freed.
    EXPECT_NE(desktop.CursorOwner(), killedRunsOwner);
    EXPECT_FALSE(desktop.WindowExists(killedRunsOwner));
}

// A service killed alone leaves its desktop helper without a program: the helper puts the user's
// cursors back as its channel ends, and the user's arrow shows without any new start.
TEST_F(ServiceLaserTest, TheHelperOfAKilledServicePutsTheUsersCursorsBack) {
    LaserDesktop& desktop = Desktop();
    auto program = desktop.OpenProgram();
    ASSERT_NO_FATAL_FAILURE(StartWithLaserOn(desktop));
    ASSERT_TRUE(IsLaser(desktop.At(320, 240, IsLaser)));
    const auto helpers = HelpersOf(rig_.Pid(), "vorn_desktop_helper");
    ASSERT_EQ(helpers.size(), 1u);

    client_.Close();
    kill(rig_.Pid(), SIGKILL);
    rig_.Stop();  // reaps it
    desktop.ExpectUsersArrowOverWindowThenBackground(*program);
    EXPECT_TRUE(Vorn::Testing::Eventually([&] { return Ended(helpers.front()); }))
        << "the helper runs on without its program";
}

// How a QX2 pen on the dongle goes away.
struct PenLoss {
    const char* name;
    std::function<void(pen_simulator::PenSimulator&)> happen;
};

class ServiceLaserPenLossTest : public ServiceLaserTest,
                                public ::testing::WithParamInterface<PenLoss> {};

// A pen that goes away switches the laser off as the off-key would: the client hears it and hides
// its ring, and the pointer shows the user's arrow again.
TEST_P(ServiceLaserPenLossTest, APenThatGoesAwaySwitchesTheLaserOff) {
    LaserDesktop& desktop = Desktop();
    auto program = desktop.OpenProgram();
    ASSERT_NO_FATAL_FAILURE(StartWithLaserOn(desktop));
    pen_simulator::PenProfile profile;
    profile.model = pen_simulator::PenModel::QX2;
    simulator_->AttachPen(Dongle::External, profile);
    simulator_->Present(Dongle::External);
    ASSERT_TRUE(pushes_.Await("/connectState", R"({"from":0,"state":"connect"})"));
    ASSERT_TRUE(IsLaser(desktop.At(320, 240, IsLaser)));

    GetParam().happen(*simulator_);
    EXPECT_TRUE(pushes_.Await("/functionKey/state", R"({"index":0,"state":false})"));
    EXPECT_TRUE(pushes_.Await("/cursor", R"({"show":false})"));
    desktop.ExpectUsersArrowOverWindowThenBackground(*program);
}

INSTANTIATE_TEST_SUITE_P(Ways, ServiceLaserPenLossTest,
                         ::testing::Values(PenLoss{"LinkDropped",
                                                   [](pen_simulator::PenSimulator& simulator) {
                                                       simulator.SendConnection(
                                                           Dongle::External, false,
                                                           pen_simulator::PenModel::QX2);
                                                   }},
                                           PenLoss{"DonglePulled",
                                                   [](pen_simulator::PenSimulator& simulator) {
                                                       simulator.Remove(Dongle::External);
                                                   }}),
                         [](const ::testing::TestParamInfo<PenLoss>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace testing
}  // namespace vellix
