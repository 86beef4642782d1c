/*
 * Holds the primary screen's size from construction on and replaces it at each
 * primaryScreenChanged.
 */
#include "bridge/screen_utils.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

ScreenUtils::ScreenUtils(QObject* parent) : QObject(parent) {
    qRegisterMetaType<QScreen*>("QScreen*");
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect geometry = primary != nullptr ? primary->geometry() : QRect();
    width_ = geometry.width();
    height_ = geometry.height();
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &ScreenUtils::onScreenChanged);
    qDebug() << "primaryScreen " << geometry;
}

// Without a screen both sizes become 0. Both are stored before either signal, so a slot reading
// the pair gets matching values.
void ScreenUtils::onScreenChanged(QScreen* screen) {
    const QRect geometry = screen != nullptr ? screen->geometry() : QRect();
    width_ = geometry.width();
    height_ = geometry.height();
    emit widthChanged(width_);
    emit heightChanged(height_);
}
