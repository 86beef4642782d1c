/*
 * Polls the cursor on a timer and turns what it reads into separate signals for x and y. The timer
 * already runs after construction; once QML completes the object, the enclosing window's
 * visibility, if one is found, starts and stops it.
 */
#include "bridge/mouse_position.h"

#include <QCursor>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>

MousePosition::MousePosition(QObject* parent) : QObject(parent) {
    connect(&timer_, &QTimer::timeout, this, &MousePosition::onTimer);
    timer_.setInterval(kPollMs);
    timer_.start();
}

MousePosition::~MousePosition() {
    timer_.stop();
}

void MousePosition::componentComplete() {
    QWindow* window = EnclosingWindow(parent());
    if (window == nullptr) {
        return;
    }
    connect(window, &QWindow::visibleChanged, this, &MousePosition::SetPolling);
    // visibleChanged tells later changes only, so the present state has to be applied by hand.
    SetPolling(window->isVisible());
}

// QML puts a plain object declared in a window under the window's content item.
QWindow* MousePosition::EnclosingWindow(QObject* object) {
    for (; object != nullptr; object = object->parent()) {
        if (auto* window = qobject_cast<QWindow*>(object)) {
            return window;
        }
        if (auto* item = qobject_cast<QQuickItem*>(object); item != nullptr && item->window()) {
            return item->window();
        }
    }
    return nullptr;
}

void MousePosition::SetPolling(bool on) {
    if (!on) {
        timer_.stop();
        return;
    }
    onTimer();
    timer_.start();
}

void MousePosition::onTimer() {
    const QPoint position = QCursor::pos();
    // With both axes moved, xChanged goes out while y_ still holds the old value.
    if (position.x() != x_) {
        x_ = position.x();
        emit xChanged(x_);
    }
    if (position.y() != y_) {
        y_ = position.y();
        emit yChanged(y_);
    }
}
