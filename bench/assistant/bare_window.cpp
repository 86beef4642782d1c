// What Qt Quick itself needs: a window of the main window's size showing one line of the
// assistant's Chinese text, drawn with the assistant's render choices. It prints the line the
// benchmark waits for at its first frame, as the assistant does, and then stays idle.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <atomic>
#include <cstdio>
#include <memory>

#include "view/render_setup.h"

namespace {

constexpr const char* kScene =
    "import QtQuick 2.15\n"
    "Text { x: 300; y: 200; text: \"欢迎使用Vellix应用\"; font.pixelSize: 30 }\n";

// frameSwapped may come from a render thread: the line is written there, once.
void ReportFirstFrame() {
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true)) {
        std::fputs("first frame of the main window\n", stdout);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    ChooseRenderSetup();
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(kScene, QUrl());
    std::unique_ptr<QQuickItem> text(qobject_cast<QQuickItem*>(component.create()));
    if (!text) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.setColor(Qt::white);
    text->setParentItem(window.contentItem());
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, &ReportFirstFrame,
                     Qt::DirectConnection);
    window.resize(940, 620);
    window.show();
    return app.exec();
}
