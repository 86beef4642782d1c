/*
 * Runs the assistant, the service and optionally openbox as processes around one private X server,
 * and judges the result by screen pixels and log text. SetUp prepares the server, the probe, the
 * simulator and the button configuration but starts no service; StartAssistant does that if the
 * test has not. Waiting is done by polling with Eventually, over fresh pictures or a log read
 * anew. The pid in assistant_ is above zero only while there is a child to reap, which TearDown
 * and AssistantStatus rely on.
 */
#include "assistant_window_rig.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "assistant_launch.h"
#include "service_test_support.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/text_file.h"

namespace vellix::testing {

using Vorn::Testing::Eventually;

const char* const kButtonConfig =
    R"({"longPress":{"appPath":"","options":["启动/退出批注","打开应用"],"selectedIndex":0},)"
    R"("shortPress":{"appPath":"","options":["启动/退出批注","","播放/退出PPT","打开应用"],)"
    R"("selectedIndex":0}})";

namespace {
const std::string kShotFolder = VELLIX_WINDOW_SHOT_DIR;
const char* const kOpenbox = "/usr/bin/openbox";
}  // namespace

// Compares channel by channel and ignores alpha. With tolerance 8, a red of 0x2C matches 0x34 but
// not 0x35.
bool Near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Averages the coordinates of the matching pixels, so for a hollow or scattered shape the point
// may lie on a pixel of another colour. Columns 10, 11, 12 and 14 give 47 / 4 = 11.
std::optional<QPoint> FindColour(const QImage& picture, const QRect& area, QRgb colour) {
    long sumX = 0;
    long sumY = 0;
    long count = 0;
    // Clipping keeps pixel() within the picture. An area wholly outside it, or a null picture,
    // leaves an empty rectangle whose bottom lies above its top, so the loops do not run.
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (Near(picture.pixel(x, y), colour)) {
                sumX += x;
                sumY += y;
                ++count;
            }
        }
    }
    // Also keeps the divisions below from a count of zero.
    if (count < 4) {
        return std::nullopt;
    }
    return QPoint(static_cast<int>(sumX / count), static_cast<int>(sumY / count));
}

int CountColour(const QImage& picture, const QRect& area, QRgb colour, int tolerance) {
    int count = 0;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            count += Near(picture.pixel(x, y), colour, tolerance) ? 1 : 0;
        }
    }
    return count;
}

// A failed ASSERT here skips the test's body, but TearDown still runs and must cope with members
// that were not set.
void AssistantWindowTest::SetUp() {
    ASSERT_TRUE(xvfb_.Running()) << xvfb_.Problem();
    probe_ = std::make_unique<XWindowProbe>(xvfb_.Display());
    ASSERT_TRUE(probe_->Usable()) << "no X display with the XTest extension";
    std::filesystem::create_directories(kShotFolder);

    simulator_ = std::make_unique<pen_simulator::PenSimulator>(rig_.Folder());
    UsePenSimulator(rig_, *simulator_);
    std::filesystem::create_directories(ButtonConfigFile().parent_path());
    Vorn::Testing::WriteText(ButtonConfigFile().string(), kButtonConfig);
}

// A test that wants the service on the desktop calls this before StartAssistant, which otherwise
// starts it with onDesktop false. The variable has to be set before the rig starts the process.
void AssistantWindowTest::StartService(bool onDesktop) {
    rig_.SetEnvironment("VORN_DESKTOP_DISPLAY", onDesktop ? xvfb_.Display() : "");
    ASSERT_TRUE(rig_.Start());
    serviceStarted_ = true;
}

void AssistantWindowTest::TearDown() {
    // The check matters: kill with pid -1 would signal every process the user may signal.
    if (assistant_ > 0) {
        kill(assistant_, SIGKILL);
        waitpid(assistant_, nullptr, 0);
    }
    rig_.Stop();
    windowManager_.reset();
}

void AssistantWindowTest::StartWindowManager() {
    ASSERT_EQ(access(kOpenbox, X_OK), 0) << "openbox is not installed (scripts/packages.txt)";
    const std::string home = rig_.Folder() + "/wm";
    std::filesystem::create_directories(home);
    // A home and XDG folders of its own keep the user's openbox settings from changing how windows
    // are placed or framed.
    windowManager_ = std::make_unique<DesktopRig::RigProcess>(
        std::vector<std::string>{kOpenbox, "--sm-disable"},
        std::vector<std::string>{"DISPLAY=" + xvfb_.Display(), "HOME=" + home,
                                 "XDG_CONFIG_HOME=" + home, "XDG_CACHE_HOME=" + home});
    ASSERT_TRUE(Eventually([&] { return probe_->WindowManagerRunning(); }))
        << "openbox did not announce itself";
}

void AssistantWindowTest::StartAssistant(const Desktop& desktop, bool mainWindow) {
    if (!serviceStarted_) {
        // A failed ASSERT inside StartService returns only from that function; this wrapper makes
        // StartAssistant stop as well.
        ASSERT_NO_FATAL_FAILURE(StartService());
    }
    const auto data = AssistantFolder() / "data";
    std::filesystem::create_directories(data / "tavik/VellixAssistant");
    std::filesystem::create_directories(AssistantFolder() / "events");
    std::filesystem::create_directories(AssistantHome());
    Vorn::Testing::WriteText((data / "tavik/VellixAssistant/VellixAssistant.ini").string(),
                             "[Vellix]\nshowUserGuid=false\n");
    // Kept so that StartAssistantAgain launches the second instance with the same environment as
    // the first.
    assistantDesktop_ = desktop;
    std::vector<std::string> arguments;
    if (mainWindow) {
        arguments.push_back("--mainwindow");
    }
    // A failed launch stores -1, which TearDown skips.
    assistant_ = LaunchAssistant(AssistantEnvironment(desktop), arguments);
    ASSERT_GT(assistant_, 0);
    if (mainWindow) {
        ASSERT_TRUE(Eventually([&] { return probe_->FindWindow(QSize(940, 620)); }))
            << AssistantStatus() << "\n"
            << AssistantLog();
    } else {
        // Linked to the service and its screens loaded: a start that ends or stops before its
        // screens is told here, not later as a popup that never shows.
        ASSERT_TRUE(AwaitLog("find node: ")) << AssistantStatus() << "\n" << AssistantLog();
        ASSERT_TRUE(AwaitLog("enter qml instance provider")) << AssistantStatus() << "\n"
                                                             << AssistantLog();
    }
}

// The second pid stays local, so assistant_ still names the first instance. The exit status itself
// is not checked.
void AssistantWindowTest::StartAssistantAgain() {
    const pid_t second = LaunchAssistant(AssistantEnvironment(assistantDesktop_));
    ASSERT_GT(second, 0);
    ASSERT_NE(WaitForExit(second, std::chrono::seconds(30)), -1) << "the second start did not end\n"
                                                                 << AssistantLog();
}

// The registry folder sits directly in the rig's folder, while home, events and data are the
// assistant's own. LaunchAssistant drops inherited variables of the same names, so these values
// win.
std::vector<std::string> AssistantWindowTest::AssistantEnvironment(const Desktop& desktop) const {
    const auto data = AssistantFolder() / "data";
    std::vector<std::string> environment = {
        "DISPLAY=" + xvfb_.Display(),
        "HOME=" + AssistantHome().string(),
        "QT_QPA_PLATFORM=xcb",
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (AssistantFolder() / "no-bus").string(),
        "VORN_REGISTRY_DIR=" + rig_.Folder() + "/registry",
        "VORN_DISCOVERY_INTERVAL_MS=100",
        "VORN_NAMED_EVENTS_DIR=" + (AssistantFolder() / "events").string(),
        "APPDATA=" + data.string(),
        "PROGRAMDATA=" + data.string(),
    };
    if (desktop.softwareBackend) {
        environment.push_back("QT_QUICK_BACKEND=software");
    }
    return environment;
}

void AssistantWindowTest::ConnectPen(pen_simulator::PenModel model, int battery) {
    pen_simulator::PenProfile profile;
    profile.model = model;
    // The battery is narrowed to eight bits: 300 would become 44.
    profile.battery = static_cast<std::uint8_t>(battery);
    simulator_->AttachPen(pen_simulator::Dongle::External, profile);
    simulator_->Present(pen_simulator::Dongle::External);
}

std::filesystem::path AssistantWindowTest::ButtonConfigFile() const {
    return std::filesystem::path(rig_.Folder()) / "data/VellixService/button_config.json";
}

std::filesystem::path AssistantWindowTest::AssistantFolder() const {
    return std::filesystem::path(rig_.Folder()) / "assistant";
}

std::filesystem::path AssistantWindowTest::AssistantHome() const {
    return AssistantFolder() / "home";
}

std::string AssistantWindowTest::AssistantLog() const {
    std::string text;
    std::error_code ignored;
    const auto folder = AssistantFolder() / "data/tavik/VellixAssistant/log";
    // With the error code given, a log folder that does not exist yet reads as empty text instead
    // of throwing. Directory order is unspecified, so text from several files need not be in order
    // of time.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        text += Vorn::Testing::ReadText(entry.path().string());
    }
    return text;
}

// waitpid with WNOHANG returns 0 while the child runs and its pid once it has ended, which also
// reaps it.
std::string AssistantWindowTest::AssistantStatus() {
    int status = 0;
    if (assistant_ <= 0 || waitpid(assistant_, &status, WNOHANG) != assistant_) {
        return assistant_ > 0 ? "the assistant runs" : "no assistant started";
    }
    // Once reaped, the pid may be given to another process, so it is forgotten here. A later call
    // therefore answers "no assistant started".
    assistant_ = -1;
    return WIFSIGNALED(status)
               ? "the assistant ended by signal " + std::to_string(WTERMSIG(status))
               : "the assistant ended with status " + std::to_string(WEXITSTATUS(status));
}

// Searches the whole log, so a line written before the call satisfies it at once; it cannot wait
// for a second occurrence.
bool AssistantWindowTest::AwaitLog(const std::string& text) {
    return Eventually([&] { return AssistantLog().find(text) != std::string::npos; });
}

void AssistantWindowTest::Save(const std::string& name) const {
    EXPECT_TRUE(Picture().save(QString::fromStdString(kShotFolder + "/" + name + ".png")));
}

void AssistantWindowTest::SaveScreen(const std::string& name) const {
    EXPECT_TRUE(
        probe_->ScreenPicture().save(QString::fromStdString(kShotFolder + "/" + name + ".png")));
}

// With shown false it waits until fewer than four pixels of the colour are left, the limit
// FindColour sets.
bool AssistantWindowTest::AwaitColour(const QRect& area, QRgb colour, bool shown) {
    return Eventually([&] { return FindColour(Picture(), area, colour).has_value() == shown; });
}

}  // namespace vellix::testing
