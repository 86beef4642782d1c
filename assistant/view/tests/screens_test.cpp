// Runs the screens' QML tests (tst_*.qml beside this file) against a test double of the module
// Tavik.Vellix, on a private X server, and lets the tests save screenshots of the windows.
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQuickTest>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "desktop_rig/rig_process.h"
#include "screen_pictures.h"

namespace {

// Saves a window's picture as <folder>/<name>.png; the tests look for true.
class ScreenShots : public QObject {
    Q_OBJECT
public:
    explicit ScreenShots(QString folder) : folder_(std::move(folder)) { QDir().mkpath(folder_); }

    Q_INVOKABLE bool save(QObject* window, const QString& name) const {
        auto* quickWindow = qobject_cast<QQuickWindow*>(window);
        if (quickWindow == nullptr || !quickWindow->isExposed())
            return false;
        const QImage picture = quickWindow->grabWindow();
        return !picture.isNull() && picture.save(folder_ + "/" + name + ".png");
    }

private:
    QString folder_;
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral(SCREENS_TEST_DOUBLE_DIR));
        engine->addImageProvider(ScreenPictures::kProviderId, new ScreenPictures);
        engine->rootContext()->setContextProperty("Shots", &shots_);
    }

private:
    ScreenShots shots_{QStringLiteral(SCREENS_TEST_SHOT_DIR)};
};

}  // namespace

// The tests run in a child process: the QML test runner may end its process on its own (a test
// file that does not parse), and the X server must still be stopped after it.
int main(int argc, char** argv) {
    DesktopRig::XvfbServer xvfb;
    if (!xvfb.Running()) {
        std::fprintf(stderr, "screens test: no X server: %s\n", xvfb.Problem().c_str());
        return 1;
    }
    const pid_t tests = fork();
    if (tests < 0) {
        std::perror("screens test: fork");
        return 1;
    }
    if (tests == 0) {
        setenv("DISPLAY", xvfb.Display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // Pictures must not depend on the developer's desktop settings.
        setenv("QT_SCALE_FACTOR", "1", 1);
        // The wave's data is read from the resources with XMLHttpRequest, as the program does.
        setenv("QML_XHR_ALLOW_FILE_READ", "1", 1);
        Setup setup;
        _exit(quick_test_main_with_setup(argc, argv, "screens", SCREENS_TEST_SOURCE_DIR, &setup));
    }
    int status = 0;
    while (waitpid(tests, &status, 0) < 0 && errno == EINTR) {
    }
    xvfb.Stop();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

#include "screens_test.moc"
