#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <memory>
#include <string>
#include <thread>

#include "bridge/front_end.h"
#include "controller/wss_controller.h"
#include "view/front_end_provider.h"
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
    const Case cases[] = {
        {1920, 1080, "1"}, {2560, 1440, "1.33333"}, {3840, 2160, "2"},
        {1080, 1920, "1"}, {1366, 768, "0.711458"}, {1280, 1280, "0.666667"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(ScaleFactorText(QSize(c.width, c.height)).toStdString(), c.factor);
    }
}

TEST(QtMessageLogTest, EveryMessageIsOneRecordWithItsLabelAndLocation) {
    struct Case {
        QtMsgType type;
        const char* record;
        int severity;
    };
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
        static int argc = 1;
        static char name[] = "vellix_assistant_view_tests";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) {
            new QCoreApplication(argc, argv);
        }
    }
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
    emitter.join();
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
    EXPECT_TRUE(logs.Has(2, "/api/v1/setBrush] post failed, body: {\"color\":4,\"thickness\":1}"));
}

}  // namespace
