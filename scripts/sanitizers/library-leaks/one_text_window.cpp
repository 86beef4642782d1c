// A Qt Quick window with one line of text that ends the program after its first frame. Under
// LeakSanitizer the leaks reported at exit are those of the OpenGL driver. With the argument
// "--leak" it also loses one block of its own, to show that such a leak is reported whatever is
// done about the driver's.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\nText { text: \"one line of text\" }", QUrl());
    std::unique_ptr<QQuickItem> text(qobject_cast<QQuickItem*>(component.create()));
    if (!text) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 2;
    }
    QQuickWindow window;
    text->setParentItem(window.contentItem());
    QObject::connect(&window, &QQuickWindow::frameSwapped, &app, &QGuiApplication::quit,
                     Qt::QueuedConnection);
    window.resize(320, 80);
    window.show();
    const int status = app.exec();
    std::printf("first frame shown\n");
    if (argc > 1 && std::strcmp(argv[1], "--leak") == 0) {
        static volatile int* lost = nullptr;
        lost = new int[7];
        lost = nullptr;
    }
    return status;
}
