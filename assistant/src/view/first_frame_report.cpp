/*
 * Writes one line to standard output when the main window swaps a frame for the first time under
 * watch, if an environment variable asks for it. An event filter on the application looks at
 * expose events until it recognises the main window by its QML file, then connects to that
 * window's frameSwapped and removes itself.
 */
#include "view/first_frame_report.h"

#include <unistd.h>

#include <QtQml/qqml.h>
#include <QEvent>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickWindow>
#include <atomic>
#include <cstring>

namespace {

constexpr const char* kVariable = "VELLIX_REPORT_FIRST_FRAME";
constexpr const char* kMainWindowFile = "/BasickWindow.qml";
constexpr char kLine[] = "first frame of the main window\n";

// Watches the windows as they are exposed; the main window is the one made from its QML file.
class FirstFrameWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose) {
            auto* window = qobject_cast<QQuickWindow*>(watched);
            if (window != nullptr && IsMainWindow(*window)) {
                // frameSwapped may come from the render thread: write the line directly, once.
                connect(window, &QQuickWindow::frameSwapped, this, &Report, Qt::DirectConnection);
                QCoreApplication::instance()->removeEventFilter(this);
            }
        }
        // False lets the event go on to its receiver; the filter only looks.
        return false;
    }

private:
    static bool IsMainWindow(const QQuickWindow& window) {
        const QQmlContext* context = qmlContext(&window);
        // The context is null for a window that was not made by QML.
        return context != nullptr && context->baseUrl().path().endsWith(kMainWindowFile);
    }

    static void Report() {
        // The connection stays and frameSwapped comes with every frame, so the flag lets only the
        // first call write.
        static std::atomic_flag told = ATOMIC_FLAG_INIT;
        if (!told.test_and_set()) {
            [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, kLine, strlen(kLine));
        }
    }
};

}  // namespace

void ReportFirstFrameWhenAsked(QGuiApplication& application) {
    // A variable set to an empty value counts as not asked.
    if (qEnvironmentVariableIsEmpty(kVariable)) {
        return;
    }
    // The application is the parent and so deletes the watch.
    application.installEventFilter(new FirstFrameWatch(&application));
}
