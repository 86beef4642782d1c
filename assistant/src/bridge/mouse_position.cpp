#include "bridge/mouse_position.h"

#include <QCursor>

MousePosition::MousePosition(QObject* parent) : QObject(parent) {
    connect(&timer_, &QTimer::timeout, this, &MousePosition::onTimer);
    timer_.setInterval(kPollMs);
    timer_.start();
}

MousePosition::~MousePosition() {
    timer_.stop();
}

void MousePosition::onTimer() {
    const QPoint position = QCursor::pos();
    if (position.x() != x_) {
        x_ = position.x();
        emit xChanged(x_);
    }
    if (position.y() != y_) {
        y_ = position.y();
        emit yChanged(y_);
    }
}
