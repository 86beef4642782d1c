// The helper types on a private X server (one Qt widget application for the whole program: the
// application picker needs one).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCursor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>
#include <memory>

#include "bridge/full_all_screen_window.h"
#include "bridge/mouse_position.h"
#include "bridge/qml_enums.h"
#include "bridge/screen_utils.h"
#include "desktop_rig/rig_process.h"
#include "process_until.h"
#include "vorn/test_support/eventually.h"

namespace {

using Vorn::Testing::Eventually;

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Full-HD: the application picker centres a dialog of its own size over a main window.
        xvfb_ = std::make_unique<DesktopRig::XvfbServer>("1920x1080x24");
        ASSERT_TRUE(xvfb_->Running()) << xvfb_->Problem();
        setenv("DISPLAY", xvfb_->Display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // Nothing of the test reaches the desktop's own session bus.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vellix-test-bus", 1);
        static int argc = 1;
        static char name[] = "vellix_assistant_bridge_tests";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override {
        // What exec() does at its end, which this program never calls: the windows closed with
        // deleteLater (the application picker's dialogs) go first, and with them the fonts they
        // hold. Left alive, their font engines' fontconfig patterns read as leaks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        application_.reset();
        xvfb_.reset();
    }

private:
    std::unique_ptr<DesktopRig::XvfbServer> xvfb_;
    std::unique_ptr<QApplication> application_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

TEST(HelperTypesTest, MousePositionTellsOnlyTheAxisThatMoved) {
    QCursor::setPos(100, 100);
    MousePosition position;
    ASSERT_TRUE(ProcessUntil([&] { return position.x() == 100 && position.y() == 100; }));
    QSignalSpy xMoves(&position, &MousePosition::xChanged);
    QSignalSpy yMoves(&position, &MousePosition::yChanged);
    QCursor::setPos(300, 100);
    ASSERT_TRUE(ProcessUntil([&] { return xMoves.count() == 1; }));
    EXPECT_EQ(xMoves.takeFirst().at(0).toInt(), 300);
    QCursor::setPos(300, 200);
    ASSERT_TRUE(ProcessUntil([&] { return yMoves.count() == 1; }));
    EXPECT_EQ(yMoves.takeFirst().at(0).toInt(), 200);
    EXPECT_EQ(xMoves.count(), 0);
    EXPECT_EQ(position.x(), 300);
}

// The air-mouse ring declares its MousePosition inside a window that stays hidden most of the
// time: only a shown window may cost the 16 ms poll.
TEST(HelperTypesTest, MousePositionInAWindowPollsOnlyWhileItIsShown) {
    qmlRegisterType<MousePosition>("Tavik.Vellix", 1, 0, "MousePosition");
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick 2.9\nimport QtQuick.Window 2.2\nimport Tavik.Vellix 1.0\n"
        "Window { property QtObject cursor: position\n"
        "         MousePosition { id: position } }",
        QUrl());
    std::unique_ptr<QObject> created(component.create());
    ASSERT_NE(created, nullptr) << component.errorString().toStdString();
    auto* window = qobject_cast<QWindow*>(created.get());
    auto* position = qvariant_cast<MousePosition*>(created->property("cursor"));
    ASSERT_NE(window, nullptr);
    ASSERT_NE(position, nullptr);
    EXPECT_FALSE(position->polling());

    QCursor::setPos(120, 140);
    ASSERT_TRUE(ProcessUntil([&] { return QCursor::pos() == QPoint(120, 140); }));
    window->show();
    EXPECT_TRUE(position->polling());
    // Read on showing, not a poll later: the ring appears where the cursor is.
    EXPECT_EQ(QPoint(position->x(), position->y()), QPoint(120, 140));

    window->hide();
    EXPECT_FALSE(position->polling());
}

TEST(HelperTypesTest, ScreenUtilsAndTheFullWindowFollowTheScreens) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    ScreenUtils screen;
    EXPECT_EQ(screen.desktopWidth(), primary->geometry().width());
    EXPECT_EQ(screen.desktopHeight(), primary->geometry().height());
    EXPECT_GT(screen.desktopWidth(), 0);

    QSignalSpy widths(&screen, &ScreenUtils::widthChanged);
    QSignalSpy heights(&screen, &ScreenUtils::heightChanged);
    screen.onScreenChanged(QGuiApplication::primaryScreen());
    EXPECT_EQ(widths.count(), 1);  // told even when the size stays
    EXPECT_EQ(heights.count(), 1);

    FullAllScreenWindow window;
    EXPECT_EQ(window.geometry(), primary->virtualGeometry());
}

TEST(HelperTypesTest, EnumerationsHaveTheServicesNumbers) {
    struct Case {
        const QMetaObject& holder;
        const char* name;
        int value;
    };
    const Case cases[] = {
        {NoteColorClass::staticMetaObject, "BLACK", 7},
        {NoteColorClass::staticMetaObject, "LIGHT_GREEN", 5},
        {NoteSizeClass::staticMetaObject, "BIG", 2},
        {ModeEnumClass::staticMetaObject, "FOCUS_LIGHT", 2},
        {UpgradeStatusClass::staticMetaObject, "NONE_UPGRADE", 3},
        {ToatStatusClass::staticMetaObject, "PROCESSING", 2},
        {VoiceStateClass::staticMetaObject, "INVALID", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.holder.enumeratorCount(), 1);
        EXPECT_EQ(c.holder.enumerator(0).keyToValue(c.name), c.value);
    }
}

}  // namespace
