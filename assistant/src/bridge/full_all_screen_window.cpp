#include "bridge/full_all_screen_window.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

FullAllScreenWindow::FullAllScreenWindow(QWindow* parent) : QQuickWindow(parent) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect desktop = primary != nullptr ? primary->virtualGeometry() : QRect();
    qDebug() << "ResizetoFullScreen : " << desktop;
    // A change to the full size first made a smaller one, so that the window system takes it.
    setGeometry(desktop.x() + 1, desktop.y() + 1, desktop.width() - 1, desktop.height() - 1);
    setGeometry(desktop);
}
