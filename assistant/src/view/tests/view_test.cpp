/*
 * Checks the code that joins the Qt front end to the rest of the program: the scale factor's text,
 * the choice of screen size, the log records made from Qt messages, and the signal links between
 * controller and bridge. The first three are plain functions run over tables of cases. The link
 * tests need an application object and processed events, because a signal emitted on another
 * thread reaches the bridge only once the test's thread handles its queue.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/front_end.h"
#include "controller/wss_controller.h"
#include "view/front_end_provider.h"
#include "view/primary_screen.h"
#include "view/qt_message_log.h"
#include "view/scale_factor.h"
#include "vorn/test_support/eventually.h"
#include "vorn/update_server/log_capture.h"

namespace {

TEST(ScaleFactorTest, TheLongerSideOverTheReferenceWidth) {
    struct Case {
        int width;
        int height;
        const char* factor;
    };
    // The factor is the longer side over 1920, with six significant digits: 2560 / 1920 gives
    // 1.33333. For 1080x1920 the height counts, which gives 1, and smaller screens go below 1
    // without being raised to it.
    const Case cases[] = {
        {1920, 1080, "1"}, {2560, 1440, "1.33333"}, {3840, 2160, "2"},
        {1080, 1920, "1"}, {1366, 768, "0.711458"}, {1280, 1280, "0.666667"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(ScaleFactorText(QSize(c.width, c.height)).toStdString(), c.factor);
    }
}

TEST(PrimaryScreenTest, ThePrimaryOutputsPictureElseTheFirstOutputShowingOne) {
    // Outputs 61, 62, 63 in the server's order; CRTCs drive them at various sizes.
    const RandrCrtc laptop{1920, 1200, {61}};
    const RandrCrtc monitor{2560, 1440, {62}};
    const RandrCrtc portrait{1080, 1920, {63}};
    const RandrCrtc mirrored{1280, 1024, {62, 63}};
    // A CRTC of zero size shows nothing even though it drives an output, so the search has to pass
    // over it.
    const RandrCrtc dark{0, 0, {61}};
    const RandrCrtc unused{0, 0, {}};
    struct Case {
        const char* name;
        RandrScreens screens;
        std::optional<QSize> size;
    };
    const std::vector<std::uint32_t> outputs{61, 62, 63};
    // Each entry holds the primary output (0 for none), the outputs in order, and the CRTCs. In
    // "no primary", output 61 has no CRTC, so 62 decides and gives 2560x1440, although the
    // portrait CRTC stands earlier in its list.
    const Case cases[] = {
        {"primary after others", {62, outputs, {laptop, monitor}}, QSize(2560, 1440)},
        {"primary rotated", {63, outputs, {laptop, portrait}}, QSize(1080, 1920)},
        {"primary shown on a CRTC with another",
         {63, outputs, {laptop, mirrored}},
         QSize(1280, 1024)},
        {"no primary", {0, outputs, {unused, portrait, monitor}}, QSize(2560, 1440)},
        {"primary without a CRTC", {64, outputs, {portrait, monitor}}, QSize(2560, 1440)},
        {"primary's CRTC shows nothing", {61, outputs, {dark, portrait}}, QSize(1080, 1920)},
        {"the server's order of outputs, not of CRTCs",
         {0, {63, 62}, {monitor, portrait}},
         QSize(1080, 1920)},
        {"outputs without a CRTC skipped", {0, outputs, {portrait}}, QSize(1080, 1920)},
        {"nothing shown", {0, outputs, {dark, unused}}, std::nullopt},
        {"primary only, not listed", {64, {}, {RandrCrtc{800, 600, {64}}}}, QSize(800, 600)},
        {"no outputs", {0, {}, {}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrimaryScreenSize(c.screens), c.size);
    }
}

TEST(QtMessageLogTest, EveryMessageIsOneRecordWithItsLabelAndLocation) {
    struct Case {
        QtMsgType type;
        const char* record;
        int severity;
    };
    // An info message has no label, so its record begins with a space. The severity is 1 up to
    // warnings and 3 from critical on.
    const Case cases[] = {
        {QtDebugMsg, "Debug: File:(screen.qml) Line:(12) text", 1},
        {QtInfoMsg, " File:(screen.qml) Line:(12) text", 1},
        {QtWarningMsg, "Warning: File:(screen.qml) Line:(12) text", 1},
        {QtCriticalMsg, "Critical: File:(screen.qml) Line:(12) text", 3},
        {QtFatalMsg, "Fatal: File:(screen.qml) Line:(12) text", 3},
    };
    const QMessageLogContext context("screen.qml", 12, "function", "category");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        // A new capture for each case, so the list compared below holds this case's record alone.
        Vorn::Testing::LogCapture logs;
        if (c.type != QtFatalMsg) {  // Qt itself ends the process after a fatal message
            outputMessage(c.type, context, "text");
            EXPECT_EQ(logs.Records(), std::vector<std::string>{std::to_string(c.severity) +
                                                               " outputMessage: " + c.record});
        }
        EXPECT_EQ(QtMessageRecord(c.type, context, "text").toStdString(), c.record);
        EXPECT_EQ(QtMessageSeverity(c.type), c.severity);
    }
}

class FrontEndLinkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static because QCoreApplication keeps references to argc and argv for as long as it
        // lives.
        static int argc = 1;
        static char name[] = "vellix_assistant_view_tests";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) {
            new QCoreApplication(argc, argv);
        }
    }
    // Delivers the queued events before each check of the condition, so it must run on the thread
    // the bridge lives on.
    bool ProcessUntil(const std::function<bool()>& condition) {
        return Vorn::Testing::Eventually([&] {
            QCoreApplication::processEvents();
            return condition();
        });
    }

    WSSController controller_;
    FrontEnd frontEnd_{static_cast<Vorn::LayeredConfiguration*>(nullptr)};
};

TEST_F(FrontEndLinkTest, ControllerEventsReachTheBridgeOnItsThread) {
    ConnectFrontEnd(controller_, frontEnd_);
    QSignalSpy toasts(&frontEnd_, &FrontEnd::sigToastMessage);
    QSignalSpy otherRuns(&frontEnd_, &FrontEnd::sigOtherRun);
    Qt::HANDLE batteryThread = nullptr;
    // Connected without a receiver object, the lambda runs on whichever thread emits the signal,
    // and so records where the bridge itself handled the change.
    QObject::connect(&frontEnd_, &FrontEnd::sigBatteryChanged,
                     [&] { batteryThread = QThread::currentThreadId(); });

    // Emitted on another thread, as the I/O and watcher threads do.
    std::thread emitter([&] {
        emit controller_.sigBatteryChange(42);
        emit controller_.sigNoteconfig(2, 0);
        emit controller_.sigToastMessage("hi", 1);
        emit controller_.sigOtherRun();
        emit controller_.sigVersionInfo("1.0", "1.1", true);
    });
    // All five signals are emitted before any event is processed here.
    emitter.join();
    // The version is emitted last, and events queued to a thread are delivered in the order
    // posted, so its arrival means the earlier ones were handled too.
    ASSERT_TRUE(ProcessUntil([&] { return frontEnd_.newVersion() == "1.1"; }));
    EXPECT_EQ(frontEnd_.battery(), 42);
    EXPECT_EQ(batteryThread, QThread::currentThreadId());
    EXPECT_EQ(frontEnd_.noteColor(), 2);
    EXPECT_EQ(frontEnd_.noteSize(), 0);
    EXPECT_EQ(toasts.count(), 1);
    EXPECT_EQ(otherRuns.count(), 1);
    EXPECT_EQ(frontEnd_.upgradeStatus(), 0);
}

TEST_F(FrontEndLinkTest, BridgeRequestsReachTheController) {
    ConnectFrontEnd(controller_, frontEnd_);
    Vorn::Testing::LogCapture logs;
    frontEnd_.setNoteColor(4);
    frontEnd_.funcUpdate();
    // No service was found: the requests go to port 0 and fail, which the log tells.
    ASSERT_TRUE(ProcessUntil([&] { return logs.Has(2, "/api/v1/buttonFunction/update] post"); }));
    // Checked without a wait of its own: the brush request was made before the update whose
    // failure was awaited. It carries the thickness as well, though only the colour was set.
    EXPECT_TRUE(logs.Has(2, "/api/v1/setBrush] post failed, body: {\"color\":4,\"thickness\":1}"));
}

}  // namespace
